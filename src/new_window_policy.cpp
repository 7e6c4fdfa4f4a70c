#include "program.hpp"

namespace brindlewick {

shell::new_window_answer new_window_policy(const shell::app_handle&, shell::new_window_request) {
    return shell::new_window_answer::deny;
}

}  // namespace brindlewick
