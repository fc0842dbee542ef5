cmake_policy(SET CMP0057 NEW) # IN_LIST
# Reads every #include "..." in the program's folders and fails when one points up or across:
# a folder may include only itself and the folders below it.
#   core <- chat <- idle <- app;   core <- logview <- find <- app;   widgets <- idle, find;
#   chat <- server
# core is below everything and open to every folder; the log view needs nothing of the program
# but core, the widgets nothing at all.
set(allowed_core core)
set(allowed_chat core chat)
set(allowed_logview core logview)
set(allowed_widgets core widgets)
set(allowed_idle core chat widgets idle)
set(allowed_find core logview widgets find)
set(allowed_app core chat logview widgets idle find app)
set(allowed_server core chat server)
# The tests of a folder include what that folder may, and the tests' own support.
set(allowed_tests/core tests/core core support)
set(allowed_tests/chat tests/chat core chat support)
set(allowed_tests/logview tests/logview core logview support)
set(allowed_tests/widgets tests/widgets core widgets support)
set(allowed_tests/idle tests/idle core chat widgets idle support)
set(allowed_tests/find tests/find core logview widgets find support)
set(allowed_tests/app tests/app core chat logview widgets idle find app server support)
set(allowed_tests/server tests/server core chat server support)
set(allowed_tests/endtoend tests/endtoend core chat logview widgets idle find app server support)
set(allowed_tests/support tests/support core chat logview widgets idle find app server support)

set(failures "")
foreach(folder core chat logview widgets idle find app server tests/core tests/chat tests/logview tests/widgets
        tests/idle tests/find tests/app tests/server tests/endtoend tests/support)
    file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source ${sources})
        file(STRINGS "${source}" includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
            if(path MATCHES "^([a-z]+)/")
                set(target "${CMAKE_MATCH_1}")
            else()
                set(target "${folder}") # a file beside it
            endif()
            if(NOT "${target}" IN_LIST allowed_${folder})
                string(APPEND failures "\n  ${source}: ${path}")
            endif()
        endforeach()
    endforeach()
endforeach()
# The window never touches the socket: it asks ChatSession.
file(GLOB window_sources "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
foreach(source ${window_sources})
    file(STRINGS "${source}" sockets REGEX "^#include [<\"](chat/ChatSocket\\.h|QTcpSocket|QAbstractSocket|QUdpSocket)")
    foreach(line ${sockets})
        string(APPEND failures "\n  ${source}: ${line} (the window uses ChatSession)")
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "Includes that point up or across the layers:${failures}")
endif()
message(STATUS "Every include points down or within its folder.")
