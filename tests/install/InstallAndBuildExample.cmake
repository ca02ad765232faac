# cmake -P script run by the install test (see CMakeLists.txt beside it).
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The runtime files alone carry the engine by its SONAME and no unversioned
# link (that one belongs to the development files of the whole prefix).
set(runtime ${WORK_DIR}/runtime)
run("cmake --install --component Runtime" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${runtime} --component Runtime)
file(GLOB_RECURSE engine_soname ${runtime}/*/libveltowebeng.so.1)
file(GLOB_RECURSE engine_devlink LIST_DIRECTORIES false ${runtime}/*/libveltowebeng.so)
if(NOT engine_soname OR engine_devlink)
  message(FATAL_ERROR "Runtime component: expected libveltowebeng.so.1 and no libveltowebeng.so, found "
                      "'${engine_soname}' and '${engine_devlink}'")
endif()
file(GLOB_RECURSE prefix_devlink LIST_DIRECTORIES false ${prefix}/*/libveltowebeng.so)
if(NOT prefix_devlink)
  message(FATAL_ERROR "the Development component lacks the link libveltowebeng.so")
endif()

# A whole demo session from the runtime files alone: the engine is bound by its SONAME.
set(quiet_env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
execute_process(COMMAND ${quiet_env} ${runtime}/bin/veltoweb --ui tty demo --dir ${WORK_DIR}/demo
                INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "@SUCCESSO@")
  message(FATAL_ERROR "demo from the runtime files failed (${rc}):\n${out}\n${err}")
endif()

# A broken engine beside the library is reported with its own error (failure 48),
# not as a missing file of another place.
file(REMOVE ${engine_soname})
string(REPEAT "x" 256 not_elf)
file(WRITE ${engine_soname} "${not_elf}")
execute_process(COMMAND ${quiet_env} ${runtime}/bin/veltoweb --ui tty demo --dir ${WORK_DIR}/demo-broken
                INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "error 48: " OR NOT err MATCHES "/libveltowebeng\\.so\\.1: invalid ELF header"
   OR err MATCHES "cannot open shared object file")
  message(FATAL_ERROR "a broken engine beside the library: unexpected result (${rc}):\n${out}\n${err}")
endif()

# The installed program finds its library through its run path.
run("installed veltoweb --help" ${prefix}/bin/veltoweb --help)
if(NOT RUN_OUTPUT MATCHES "usage: veltoweb")
  message(FATAL_ERROR "unexpected --help output:\n${RUN_OUTPUT}")
endif()

file(GLOB_RECURSE pc_files ${prefix}/*/veltoweb.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one veltoweb.pc under ${prefix}, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} pkg-config --cflags --libs veltoweb)
if(NOT RUN_OUTPUT MATCHES "-lveltoweb" OR NOT RUN_OUTPUT MATCHES "QtCore")
  message(FATAL_ERROR "unexpected pkg-config flags: ${RUN_OUTPUT}")
endif()
file(GLOB_RECURSE headers ${prefix}/include/veltoweb/VeltoWebCtrl.h)
if(NOT headers)
  message(FATAL_ERROR "the public header is not installed")
endif()

set(configure_args -S ${SOURCE_DIR}/examples/host -B ${WORK_DIR}/example
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(CXX_LAUNCHER)
  list(APPEND configure_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER})
endif()
run("configure examples/host" ${CMAKE_COMMAND} ${configure_args})
run("build examples/host" ${CMAKE_COMMAND} --build ${WORK_DIR}/example)
if(NOT EXISTS ${WORK_DIR}/example/veltoweb_example_host)
  message(FATAL_ERROR "the example program was not built")
endif()
# It links the installed library, not the build tree's.
run("ldd" ldd ${WORK_DIR}/example/veltoweb_example_host)
string(REGEX MATCH "libveltoweb\\.so\\.1 => [^ ]+" line "${RUN_OUTPUT}")
if(NOT line MATCHES "${prefix}")
  message(FATAL_ERROR "example resolves libveltoweb.so.1 outside the prefix: ${line}")
endif()
