/*
 * Makes sure a call is answered at most once: the first of resolve or reject sends, and every
 * later answer is dropped.
 */
#include <atomic>

#include "brindlewick/shell/bridge.hpp"

namespace brindlewick::shell {

struct call_responder::state {
    send_function send;
    std::atomic<bool> answered{false};
};

call_responder::call_responder(send_function send) : m_state(std::make_shared<state>()) {
    m_state->send = std::move(send);
}

void call_responder::resolve(const nlohmann::json& value) {
    // The atomic exchange lets only one caller see false, even when two threads answer at once.
    if (!m_state->answered.exchange(true)) m_state->send(true, value);
}

void call_responder::reject(const nlohmann::json& value) {
    if (!m_state->answered.exchange(true)) m_state->send(false, value);
}

bool call_responder::answered() const { return m_state->answered.load(); }

}  // namespace brindlewick::shell
