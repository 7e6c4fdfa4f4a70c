# brindlewick_add_program(<target>
#     HOME_PAGE <https-url>
#     [APP_CONFIG <template>]      the application document (default config/app.json.in)
#     [CAPABILITY <template>]      the access capability (default config/capability.json.in)
#     [STUB_DIR <dir>]             the local content folder (default stub/)
#     [STUB_HASHES_FROM <dir>]     take the pages' script hashes from this folder instead
#     [THREAD_SEAM <target>]       how the context thread is started
#     [TLS_SEAM <target>]          which certificates the web view trusts besides the system's
#     [OPENER_TOOL <path>]         the default-handler tool
#     [OUTPUT_NAME <name>])
#
# Builds one variant of the program. The production program and every test
# variant are made the same way; a variant differs only in what it embeds and
# in the seam sources it is linked with, never in switches inside the code.
function(brindlewick_add_program target)
    cmake_parse_arguments(ARG "" "HOME_PAGE;APP_CONFIG;CAPABILITY;STUB_DIR;STUB_HASHES_FROM;THREAD_SEAM;TLS_SEAM;OPENER_TOOL;OUTPUT_NAME" "" ${ARGN})
    set(root "${PROJECT_SOURCE_DIR}")
    if(NOT ARG_HOME_PAGE)
        message(FATAL_ERROR "brindlewick_add_program(${target}): HOME_PAGE is required")
    endif()
    if(NOT ARG_APP_CONFIG)
        set(ARG_APP_CONFIG "${root}/config/app.json.in")
    endif()
    if(NOT ARG_CAPABILITY)
        set(ARG_CAPABILITY "${root}/config/capability.json.in")
    endif()
    if(NOT ARG_STUB_DIR)
        set(ARG_STUB_DIR "${root}/stub")
    endif()
    if(NOT ARG_THREAD_SEAM)
        set(ARG_THREAD_SEAM brindlewick::seam_thread_posix)
    endif()
    if(NOT ARG_TLS_SEAM)
        set(ARG_TLS_SEAM brindlewick::seam_tls_system)
    endif()
    if(NOT ARG_OPENER_TOOL)
        set(ARG_OPENER_TOOL "${BRINDLEWICK_OPENER_TOOL}")
    endif()

    brindlewick_derive_service("${ARG_HOME_PAGE}" SERVICE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/variants/${target}")
    file(MAKE_DIRECTORY "${out}")

    # The values that the templates receive.
    set(BRINDLEWICK_HOME_PAGE_VALUE "${ARG_HOME_PAGE}")
    set(BRINDLEWICK_SERVICE_ORIGIN "${SERVICE_ORIGIN}")
    set(BRINDLEWICK_IDENTIFIER "${SERVICE_IDENTIFIER}")
    configure_file("${ARG_APP_CONFIG}" "${out}/app.json" @ONLY)
    configure_file("${ARG_CAPABILITY}" "${out}/capability.json" @ONLY)

    add_custom_command(
        OUTPUT "${out}/icon32.rgba"
        COMMAND decode_icon "${root}/icons/32x32.png" 32 32 "${out}/icon32.rgba"
        DEPENDS decode_icon "${root}/icons/32x32.png"
        COMMENT "Decoding the window icon for ${target}")
    add_custom_command(
        OUTPUT "${out}/embedded_documents.cpp"
        COMMAND embed_files "${out}/embedded_documents.cpp" brindlewick::embedded
                app_config_document=${out}/app.json
                capability_document=${out}/capability.json
                window_icon_rgba=${out}/icon32.rgba
        DEPENDS embed_files "${out}/app.json" "${out}/capability.json" "${out}/icon32.rgba"
        COMMENT "Embedding the configuration of ${target}")

    set(hashes_from "")
    if(ARG_STUB_HASHES_FROM)
        set(hashes_from HASHES_FROM "${ARG_STUB_HASHES_FROM}")
    endif()
    brindlewick_local_content("${target}" "${ARG_STUB_DIR}" "${SERVICE_ORIGIN}" "${out}" content_source ${hashes_from})

    add_executable(${target}
        "${root}/src/main.cpp"
        "${out}/embedded_documents.cpp"
        "${content_source}"
        "${root}/src/embedded_context.cpp")
    target_compile_definitions(${target} PRIVATE "BRINDLEWICK_OPENER_TOOL=\"${ARG_OPENER_TOOL}\"")
    target_link_libraries(${target} PRIVATE brindlewick_program brindlewick::shell_gtk ${ARG_THREAD_SEAM} ${ARG_TLS_SEAM})
    brindlewick_warnings(${target})
    if(ARG_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
    endif()
endfunction()

# Turns a local content folder into the generated content table.
#   brindlewick_local_content(<target> <stub_dir> <origin> <out_dir> <result_var> [HASHES_FROM <dir>])
# The origin is written into the pages, so it is a dependency too: the stamp
# file changes only when the origin does, and regeneration follows.
# HASHES_FROM takes the script hashes from another folder's pages (test
# builds use it to embed a page whose script no longer matches its hash).
function(brindlewick_local_content target stub_dir origin out result_var)
    cmake_parse_arguments(ARG "" "HASHES_FROM" "" ${ARGN})
    file(GLOB_RECURSE stub_files CONFIGURE_DEPENDS "${stub_dir}/*")
    file(CONFIGURE OUTPUT "${out}/service_origin.txt" CONTENT "${origin}\n")
    set(extra_args "")
    set(extra_depends "")
    if(ARG_HASHES_FROM)
        file(GLOB_RECURSE hash_files CONFIGURE_DEPENDS "${ARG_HASHES_FROM}/*")
        set(extra_args --hashes-from "${ARG_HASHES_FROM}")
        set(extra_depends ${hash_files})
    endif()
    add_custom_command(
        OUTPUT "${out}/local_content.cpp"
        COMMAND gen_local_content --dir "${stub_dir}" --origin "${origin}" --output "${out}/local_content.cpp"
                ${extra_args}
        DEPENDS gen_local_content ${stub_files} "${out}/service_origin.txt" ${extra_depends}
        COMMENT "Generating the local content of ${target}")
    set(${result_var} "${out}/local_content.cpp" PARENT_SCOPE)
endfunction()
