/*
 * Gives callers read access to one shared, immutable app_state: context, config and opener all
 * read from it. downloads_folder asks locate_downloads_folder on each call and does not touch that
 * state.
 */
#include "brindlewick/shell/application.hpp"
#include "brindlewick/shell/downloads_folder.hpp"
#include "core/app_state.hpp"

namespace brindlewick::shell {

app_handle::app_handle(std::shared_ptr<const app_state> state) : m_state(std::move(state)) {}

const app_context& app_handle::context() const { return m_state->context; }

const app_config& app_handle::config() const { return m_state->context.config; }

const system_opener* app_handle::opener() const { return m_state->opener.get(); }

result<std::filesystem::path> app_handle::downloads_folder() const { return locate_downloads_folder(); }

}  // namespace brindlewick::shell
