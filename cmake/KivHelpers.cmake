# Engine code holds its texts as CP932 bytes, as the game's data does; the
# compiler turns the UTF-8 source literals into CP932. Clang has no such
# option: its builds (the fuzz targets) keep UTF-8 literals, which changes
# only the bytes of message texts.
set(KIV_ENGINE_CHARSET "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KIV_ENGINE_CHARSET -fexec-charset=CP932)
endif()

set(KIV_ENGINE_LIBS "")

# kiv_engine_library(dir): a static library of every .cpp under dir.
function(kiv_engine_library dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(name kiv_${dir})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${KIV_ENGINE_CHARSET})
    target_compile_definitions(${name} PUBLIC KIV_HOMEPAGE_URL="${KIV_HOMEPAGE_URL}")
    target_link_libraries(${name} PUBLIC platform)
    if(NOT dir STREQUAL "base")
      target_link_libraries(${name} PUBLIC kiv_base)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE platform)
  endif()
  set(KIV_ENGINE_LIBS ${KIV_ENGINE_LIBS} ${name} PARENT_SCOPE)
endfunction()

# kiv_check_ground_includes(dir): the ground folder includes nothing of the
# engine above it (only platform/, the standard library and its own files).
function(kiv_check_ground_includes dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(src ${srcs})
    file(STRINGS ${src} above REGEX "^[ \t]*#[ \t]*include[ \t]*\"(app|script|gfx|scene|sound|screens)/")
    if(above)
      message(FATAL_ERROR "${src} includes from above ${dir}/: ${above}")
    endif()
  endforeach()
endfunction()

# The subsystems call each other (the engine object owns the screens, the
# screens call back into the engine), so the libraries form one link group.
function(kiv_link_engine)
  add_library(kiv_engine INTERFACE)
  string(REPLACE ";" "," group "${KIV_ENGINE_LIBS}")
  target_link_libraries(kiv_engine INTERFACE "$<LINK_GROUP:RESCAN,${group}>" platform)
  # The resource table, in every program of the engine.
  target_sources(kiv_engine INTERFACE $<TARGET_OBJECTS:kiv_res>)
  target_include_directories(kiv_engine INTERFACE $<TARGET_PROPERTY:kiv_res,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# kiv_test_dir(dir [ENGINE] LIBS...): one GoogleTest executable of every .cpp
# in tests/dir, registered with CTest. ENGINE compiles the tests as engine
# code (CP932 literals).
function(kiv_test_dir dir)
  set(libs ${ARGN})
  set(engine OFF)
  if(libs AND "${ARGV1}" STREQUAL "ENGINE")
    list(REMOVE_AT libs 0)
    set(engine ON)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${dir}")
  add_executable(${name} ${srcs})
  if(engine)
    target_compile_options(${name} PRIVATE ${KIV_ENGINE_CHARSET})
  endif()
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KIV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${KIV_TEST_ENVIRONMENT}")
endfunction()
