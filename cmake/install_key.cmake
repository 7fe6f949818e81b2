# Where the installer package records the install folder, under
# HKEY_CURRENT_USER. The package writes it; the update helper and the
# installer's wait program read it. CMakeLists.txt hands it to the programs
# through the settings header, and packaging/package.sh runs this file
# (`cmake -P`) to hand it to the package: key on the first line, value name
# on the second.
set(QORIN_INSTALL_KEY "Software\\Quillmoor")
set(QORIN_INSTALL_DIR_VALUE "InstallDir")

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${QORIN_INSTALL_KEY}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${QORIN_INSTALL_DIR_VALUE}")
endif()
