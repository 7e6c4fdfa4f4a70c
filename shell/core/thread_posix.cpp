// Starts the context thread with an explicitly sized stack.

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "brindlewick/shell/builder.hpp"

namespace brindlewick::shell {
namespace {

// The pointer stays valid because run_on_thread_with_stack joins the thread before returning, so
// the caller's work object outlives the thread.
void* run_work(void* argument) {
    const auto& work = *static_cast<const std::function<void()>*>(argument);
    work();
    return nullptr;
}

// The pthread functions return their error code instead of setting errno, so the code is passed in
// explicitly.
std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes)) return fail(os_error(code));
    int code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    // If setting the stack size failed, no thread is created, but the attributes are still
    // destroyed before the error is reported.
    if (code == 0)
        code = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (code != 0) return fail(os_error(code));
    pthread_setname_np(thread, "app-context");
    // Joining makes the call synchronous: only the stack differs from calling work directly.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace brindlewick::shell
