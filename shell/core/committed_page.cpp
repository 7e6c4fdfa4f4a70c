/*
 * Tracks the main frame's address and a generation counter. commit replaces the address and
 * advances the generation. same_document updates the address only within the same origin.
 */
#include "core/committed_page.hpp"

#include "core/url.hpp"

namespace brindlewick::shell {

void committed_page::commit(std::string_view address) {
    m_address = address;
    ++m_generation;
}

void committed_page::same_document(std::string_view address) {
    if (m_address.empty()) return;
    auto now = parse_absolute_url(address);
    auto before = parse_absolute_url(m_address);
    if (!now || !before) return;
    const auto origin = origin_of(now.value());
    if (origin != "null" && origin == origin_of(before.value())) m_address = address;
}

}  // namespace brindlewick::shell
