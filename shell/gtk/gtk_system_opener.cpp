#include "brindlewick/shell/opener.hpp"

namespace brindlewick::shell {
namespace {

class desktop_opener final : public system_opener {
public:
    explicit desktop_opener(opener_options options) : m_options(options) {}

    result<void> open_detached(std::string_view) const override {
        return fail("opening with the desktop's default handler is not available yet");
    }
    result<void> reveal_in_file_manager(const std::filesystem::path&) const override {
        return fail("revealing files is not available yet");
    }
    const opener_options& options() const override { return m_options; }

private:
    opener_options m_options;
};

}  // namespace

std::shared_ptr<system_opener> make_system_opener(opener_options options) {
    return std::make_shared<desktop_opener>(options);
}

}  // namespace brindlewick::shell
