cmake_minimum_required(VERSION 3.25)
# Installs the build into a folder of its own and checks what the install
# manifest lists; the README must name the scripts where the .deb puts them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(STRINGS "${BUILD_DIR}/install_manifest.txt" manifest)

set(expected
    "${BINDIR}/uchebnaya-sistema"
    "${DATADIR}/applications/uchebnaya-sistema.desktop"
    "${DATADIR}/uchebnaya-sistema/journal-postgresql.sql"
    "${DATADIR}/uchebnaya-sistema/journal-postgresql-2.sql")
foreach(file IN LISTS expected)
    if(NOT "${PREFIX}/${file}" IN_LIST manifest)
        message(SEND_ERROR "the installation lacks ${file}")
    endif()
endforeach()

foreach(script journal-postgresql.sql journal-postgresql-2.sql)
    file(READ "${SOURCE_DIR}/data/${script}" source)
    file(READ "${PREFIX}/${DATADIR}/uchebnaya-sistema/${script}" installed)
    if(NOT source STREQUAL installed)
        message(SEND_ERROR "the installed ${script} differs from data/${script}")
    endif()
    # The .deb installs under PACKAGE_PREFIX (/usr): the administrator is sent there.
    file(READ "${SOURCE_DIR}/README.md" readme)
    string(FIND "${readme}" "${PACKAGE_PREFIX}/${DATADIR}/uchebnaya-sistema/${script}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "README.md does not give ${PACKAGE_PREFIX}/${DATADIR}/uchebnaya-sistema/${script}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
