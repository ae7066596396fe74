# Installs the build tree into a scratch prefix, builds the outside project against it and runs it,
# then builds the installed quick start example against the same prefix.
# cmake -DBUILD_TREE=<build dir> -DCONSUMER=<this folder> -DSCRATCH=<empty folder> [-DSETTINGS=<cache settings>]
#   -P run.cmake
file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_TREE} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${SCRATCH}/build -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release ${SETTINGS})
run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
run(${SCRATCH}/build/consumer)
# The quick start the SDK installs, built as its own project against the installed tree; the
# install_quickstart test runs it (the scratch folder stays until the next run).
run(${CMAKE_COMMAND} -S ${prefix}/share/camlink/examples/quickstart -B ${SCRATCH}/quickstart
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release ${SETTINGS})
run(${CMAKE_COMMAND} --build ${SCRATCH}/quickstart)
