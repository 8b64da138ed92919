# GoogleTest for the unit tests as GTest::gtest_main. Natively the system's (libgtest-dev); a
# cross build has none for its target, so it builds Debian's sources (googletest, in
# /usr/src/googletest) with the cross compiler. Included before the project's warning flags:
# those are for our code, not GoogleTest's.
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(RV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources for a cross build")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its build names its targets GTest::gtest and GTest::gtest_main, as the system's package does.
  add_subdirectory(${RV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
elseif(NOT WIN32)
  find_package(GTest REQUIRED)
endif()
