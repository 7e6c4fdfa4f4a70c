# Derives the service's origin, host and the application identifier from a
# home-page address such as https://kronvil.example/.
function(brindlewick_derive_service home_page prefix)
    if(NOT home_page MATCHES "^https://([^/:?#]+)(:[0-9]+)?(/[^?#]*)?$")
        message(FATAL_ERROR "The home page must be an https address with a host: '${home_page}'")
    endif()
    set(host "${CMAKE_MATCH_1}")
    set(port "${CMAKE_MATCH_2}")
    string(TOLOWER "${host}" host)
    # The identifier is the host's labels in reverse order. A label that
    # starts with a digit gets a leading underscore and a host of one label
    # (a development host such as localhost) is qualified with the product,
    # so that the identifier is also a valid desktop application id.
    string(REPLACE "." ";" labels "${host}")
    list(REVERSE labels)
    set(id_labels "")
    foreach(label IN LISTS labels)
        string(REGEX REPLACE "[^A-Za-z0-9_-]" "_" label "${label}")
        if(label MATCHES "^[0-9]")
            set(label "_${label}")
        endif()
        list(APPEND id_labels "${label}")
    endforeach()
    list(LENGTH id_labels count)
    if(count LESS 2)
        list(APPEND id_labels "brindlewick")
    endif()
    list(JOIN id_labels "." identifier)
    set(${prefix}_HOST "${host}" PARENT_SCOPE)
    set(${prefix}_ORIGIN "https://${host}${port}" PARENT_SCOPE)
    set(${prefix}_IDENTIFIER "${identifier}" PARENT_SCOPE)
endfunction()
