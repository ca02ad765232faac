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
