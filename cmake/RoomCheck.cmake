# Fails when a room reaches a room above it in a way the compiler cannot see.
#
#   core, platform <- net <- account <- catalog <- playback <- ui <- screens <- app
#
# The compiler already refuses an include of a room a room does not link
# (each room's include root shows only the rooms below it: see
# src/CMakeLists.txt). What it cannot refuse is checked here:
#   - a QML import of a higher room's module (import Kivo.Screens);
#   - an include spelled relative to the file ("../screens/Page.h") that
#     leaves its room: the compiler finds it next to the file, whatever the
#     include roots say; a room's path through ".." ("net/../account/X.h");
#   - an include of a higher room in any spelling ("screens/…", <screens/…>),
#     for sources outside a room's own target (generated code, QML);
#   - platform/qt from a room, also found beside the file ("qt/…" from
#     platform/): the host's adapters are the runner's alone;
#   - a folder that is no room: a new folder joins the list below first.
# Included by the top-level CMakeLists.txt (checks src/ at configure time) and
# runnable alone: cmake -DKIVO_ROOMS_ROOT=<dir with the rooms> -P cmake/RoomCheck.cmake
# platform/qt holds the host's adapters and runner/ the host itself: both may
# use any room. config/ holds the build settings' templates.

cmake_policy(SET CMP0057 NEW) # IN_LIST, also when run as a script

set(_kivo_room_ranks core=0 platform=0 net=1 account=2 catalog=3 playback=4 ui=5 screens=6 app=7)
set(_kivo_other_folders runner config)
set(_kivo_qml_rooms Core=core Ui=ui Account=account Catalog=catalog Playback=playback Screens=screens App=app)

# Sets out to the value of key in a list of key=value pairs (empty if absent).
function(_kivo_lookup pairs key out)
  set(value "")
  foreach(pair IN LISTS pairs)
    if(pair MATCHES "^${key}=(.*)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Sets out to what is wrong with one include or import line of a file in
# room (empty if nothing). dir is the file's folder relative to root.
function(_kivo_check_line root room dir line out)
  set(problem "")
  _kivo_lookup("${_kivo_room_ranks}" "${room}" rank)
  set(target "")
  if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
    set(path "${CMAKE_MATCH_1}")
    if(path MATCHES "^\\.\\.?/")
      # Relative to the file: where does it land?
      get_filename_component(landed "${root}/${dir}/${path}" ABSOLUTE)
      file(RELATIVE_PATH landed "${root}" "${landed}")
      string(REGEX MATCH "^[^/]+" landed_room "${landed}")
      if(landed MATCHES "^\\.\\./" OR NOT landed_room STREQUAL room OR landed MATCHES "^platform/qt/")
        set(problem "a relative include leaves the room: name the room (${landed})")
      endif()
    elseif(path MATCHES "(^|/)\\.\\.(/|$)")
      # "net/../account/X.h" reaches account through net's root.
      set(problem "a path through .. reaches around the room it names: name the room")
    elseif(path MATCHES "^platform/qt/")
      set(problem "platform/qt is the host's: only the runner uses it")
    elseif(line MATCHES "\"" AND EXISTS "${root}/${dir}/${path}" AND "${dir}/${path}" MATCHES "^platform/qt/")
      # Found beside the file ("qt/KeychainStorage.h" from platform/).
      set(problem "platform/qt is the host's: only the runner uses it")
    elseif(path MATCHES "^([a-z]+)/")
      set(target "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "import[ \t]+Kivo\\.([A-Za-z]+)")
    _kivo_lookup("${_kivo_qml_rooms}" "${CMAKE_MATCH_1}" target)
  endif()
  if(NOT target STREQUAL "")
    _kivo_lookup("${_kivo_room_ranks}" "${target}" target_rank)
    if(NOT target_rank STREQUAL "" AND target_rank GREATER rank)
      set(problem "${room} may not use ${target}")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(kivo_check_rooms root)
  set(violations "")
  set(known "${_kivo_other_folders}")
  foreach(pair IN LISTS _kivo_room_ranks)
    string(REGEX MATCH "^[a-z]+" room "${pair}")
    list(APPEND known "${room}")
  endforeach()
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${root}/${folder}" AND NOT folder IN_LIST known)
      list(APPEND violations "${folder}/: a folder that is no room (add it to the rooms in cmake/RoomCheck.cmake)")
    endif()
  endforeach()
  foreach(pair IN LISTS _kivo_room_ranks)
    string(REGEX MATCH "^[a-z]+" room "${pair}")
    file(GLOB_RECURSE files "${root}/${room}/*.h" "${root}/${room}/*.cpp" "${root}/${room}/*.qml")
    foreach(file IN LISTS files)
      file(RELATIVE_PATH rel "${root}" "${file}")
      if(rel MATCHES "^platform/qt/")
        continue()
      endif()
      get_filename_component(dir "${rel}" DIRECTORY)
      file(STRINGS "${file}" lines REGEX "^[ \t]*(#[ \t]*include[ \t]*[<\"]|import[ \t]+Kivo\\.)")
      foreach(line IN LISTS lines)
        _kivo_check_line("${root}" "${room}" "${dir}" "${line}" problem)
        if(NOT problem STREQUAL "")
          string(STRIP "${line}" line)
          list(APPEND violations "${rel}: ${line} (${problem})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Rooms depend downward only; these reach up or around:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KIVO_ROOMS_ROOT)
  kivo_check_rooms("${KIVO_ROOMS_ROOT}")
endif()
