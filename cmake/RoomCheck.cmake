# Fails when a room includes (or, in QML, imports) a room above it.
#
#   core, platform <- net <- account <- catalog <- playback <- ui <- screens <- app
#
# Included by the top-level CMakeLists.txt (checks src/ at configure time) and
# runnable alone: cmake -DKIVO_ROOMS_ROOT=<dir with the rooms> -P cmake/RoomCheck.cmake
# platform/qt holds the host's adapters and runner/ the host itself: both may
# use any room.

set(_kivo_room_ranks core=0 platform=0 net=1 account=2 catalog=3 playback=4 ui=5 screens=6 app=7)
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

function(kivo_check_rooms root)
  set(violations "")
  foreach(pair IN LISTS _kivo_room_ranks)
    string(REGEX MATCH "^[a-z]+" room "${pair}")
    _kivo_lookup("${_kivo_room_ranks}" "${room}" rank)
    file(GLOB_RECURSE files "${root}/${room}/*.h" "${root}/${room}/*.cpp" "${root}/${room}/*.qml")
    foreach(file IN LISTS files)
      file(RELATIVE_PATH rel "${root}" "${file}")
      if(rel MATCHES "^platform/qt/")
        continue()
      endif()
      file(STRINGS "${file}" lines REGEX "^[ \t]*(#[ \t]*include[ \t]+\"[a-z]+/|import[ \t]+Kivo\\.)")
      foreach(line IN LISTS lines)
        set(target "")
        if(line MATCHES "#[ \t]*include[ \t]+\"([a-z]+)/")
          set(target "${CMAKE_MATCH_1}")
        elseif(line MATCHES "import[ \t]+Kivo\\.([A-Za-z]+)")
          _kivo_lookup("${_kivo_qml_rooms}" "${CMAKE_MATCH_1}" target)
        endif()
        if(target STREQUAL "")
          continue()
        endif()
        _kivo_lookup("${_kivo_room_ranks}" "${target}" target_rank)
        if(target_rank STREQUAL "")
          continue()
        endif()
        if(target_rank GREATER rank)
          string(STRIP "${line}" line)
          list(APPEND violations "${rel}: ${line} (${room} may not use ${target})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Rooms depend downward only; these reach up:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KIVO_ROOMS_ROOT)
  kivo_check_rooms("${KIVO_ROOMS_ROOT}")
endif()
