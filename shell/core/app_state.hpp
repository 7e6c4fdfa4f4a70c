#pragma once
// What an app_handle refers to: the immutable context and the registered
// facilities. Created once when the application is built.

#include <memory>

#include "brindlewick/shell/context.hpp"
#include "brindlewick/shell/opener.hpp"

namespace brindlewick::shell {

struct app_state {
    app_context context;
    std::shared_ptr<const system_opener> opener;
};

}  // namespace brindlewick::shell
