#pragma once
// The page that a web view's main frame shows, as the fallback channel needs
// it: messages on that channel do not say which frame sent them, so they are
// attributed to the main frame's committed document.

#include <string>
#include <string_view>

namespace brindlewick::shell {

class committed_page {
public:
    // A new document has been committed in the main frame.
    void commit(std::string_view address);

    // The address changed without a new document (history.pushState, a
    // fragment). Such a change cannot leave the origin; one that claims to is
    // ignored until the next commit.
    void same_document(std::string_view address);

    // Empty before the first commit, which no caller matches.
    const std::string& address() const { return m_address; }

    // Counts commits, so that an answer meant for one document is never
    // delivered to the next.
    unsigned generation() const { return m_generation; }

private:
    std::string m_address;
    unsigned m_generation = 0;
};

}  // namespace brindlewick::shell
