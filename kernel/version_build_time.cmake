# Writes the header with the build time, build date and fingerprint of the
# module's version record; run at every build (cmake -P) by kernel/CMakeLists.txt.
#
#   OUTPUT       the header to write
#   STAMP        the version stamp, BUILD_ID the build identifier (both in the fingerprint)
#   SOURCE_ROOT  the source tree; INPUTS the paths below it that make up the module
#
# The build time is the time of the build that first saw the sources as they
# are: when any file or folder of INPUTS is newer than the header (a source
# edited, added, removed or renamed), or the header is missing, the time is
# now; otherwise the header keeps its time, and is not rewritten, so that a
# build with nothing to do compiles nothing.  A time taken at every configure
# or every build would recompile the record and relink the module each time.
# With SOURCE_DATE_EPOCH set, that time is used, as reproducible builds ask.
cmake_minimum_required(VERSION 3.20)

set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()

set(keep_time FALSE)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH}
   AND previous MATCHES "MIVO_VERSION_BUILD_TIME ([0-9]+)ULL"
   AND previous MATCHES "MIVO_VERSION_BUILD_DATE \"([0-9-]+)\"")
  set(keep_time TRUE)
  foreach(input IN LISTS INPUTS)
    set(path "${SOURCE_ROOT}/${input}")
    set(found "${path}")
    if(IS_DIRECTORY "${path}")
      file(GLOB_RECURSE below LIST_DIRECTORIES true "${path}/*")
      # Notes beside the sources are not built into the module.
      list(FILTER below EXCLUDE REGEX "\\.md$")
      list(APPEND found ${below})
    endif()
    foreach(file IN LISTS found)
      # True also for an equal time: better one build too many than a stale time.
      if("${file}" IS_NEWER_THAN "${OUTPUT}")
        set(keep_time FALSE)
        break()
      endif()
    endforeach()
    if(NOT keep_time)
      break()
    endif()
  endforeach()
endif()

if(keep_time)
  string(REGEX MATCH "MIVO_VERSION_BUILD_TIME ([0-9]+)ULL" unused "${previous}")
  set(build_time "${CMAKE_MATCH_1}")
  string(REGEX MATCH "MIVO_VERSION_BUILD_DATE \"([0-9-]+)\"" unused "${previous}")
  set(build_date "${CMAKE_MATCH_1}")
else()
  # One reading of the clock for both, so that they cannot straddle midnight.
  string(TIMESTAMP now "%s %Y-%m-%d" UTC)
  string(REPLACE " " ";" now "${now}")
  list(GET now 0 build_time)
  list(GET now 1 build_date)
endif()

string(SHA256 digest "${STAMP};${BUILD_ID};${build_time}")
string(SUBSTRING "${digest}" 0 16 fingerprint)
set(content "// Written by kernel/version_build_time.cmake at build time.
#define MIVO_VERSION_BUILD_TIME ${build_time}ULL
#define MIVO_VERSION_BUILD_DATE \"${build_date}\"
#define MIVO_VERSION_FINGERPRINT \"${fingerprint}\"
")
if(NOT content STREQUAL previous)
  file(WRITE "${OUTPUT}" "${content}")
endif()
