// Test seam: the operating system refuses to start the context thread.

#include <cerrno>
#include <cstring>
#include <string>

#include "brindlewick/shell/builder.hpp"

namespace brindlewick::shell {

result<void> run_on_thread_with_stack(std::size_t, const std::function<void()>&) {
    return fail(std::string(std::strerror(EAGAIN)) + " (os error " + std::to_string(EAGAIN) + ")");
}

}  // namespace brindlewick::shell
