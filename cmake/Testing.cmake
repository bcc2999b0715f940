# kv_add_qt_test(NAME SOURCES... LIBS ...): one Qt Test program registered with CTest.
# Tests run on Qt's offscreen platform and get a label per subsystem folder.
function(kv_add_qt_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(timeout 300)
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT ${timeout}
        LABELS "${ARG_LABEL}")
endfunction()
