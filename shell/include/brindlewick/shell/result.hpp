/*
 * A result holds either a value or the text of a failure, and result<void> holds only that text
 * and a flag. Both are nodiscard, so discarding a returned result draws a compiler warning.
 * Callers test ok() or the bool conversion before reading value() or error().
 */
#pragma once
// Errors are values: a result holds either the value or the text that the
// user or the page will see. Exceptions are kept for start-up boundaries.

#include <string>
#include <utility>
#include <variant>

namespace brindlewick::shell {

struct failure {
    std::string text;
};

inline failure fail(std::string text) { return failure{std::move(text)}; }

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    result(failure error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // On a failed result std::get throws std::bad_variant_access, so test ok() first.
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(m_state).text; }
    // Moves the failure out, so a failure can be passed up as a result of another type; calling it
    // on a success throws like error().
    failure take_error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, failure> m_state;
};

template <>
class [[nodiscard]] result<void> {
public:
    result() = default;
    result(failure error) : m_error(std::move(error.text)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }
    failure take_error() && { return failure{std::move(m_error)}; }

private:
    std::string m_error;
    // The flag, not an empty text, marks failure, so fail("") still counts as failed.
    bool m_failed = false;
};

}  // namespace brindlewick::shell
