# The modules under src/ and the modules each one may use. This table is the
# one place that says which way dependencies point: every folder is built as
# its own library that sees only itself and what it is allowed to use (and,
# through their headers, what those use), so an include of a module above it
# does not compile. `./dev.sh deps` prints the graph and checks the includes
# against it.
#
# A folder missing here stops the configure step; a line whose folder does not
# exist (yet) is skipped, and so is an allowed module that does not exist.
#   "module: the modules it may use"
set(QORIN_MODULE_TABLE
  "base:"
  "update:"
  "platform:   base"
  "task:       base"
  "catalog:    base"
  "agentfiles: base platform"
  "logging:    base platform"
  "projects:   base platform"
  "downloader: base platform task"
  "backend:    base platform update"
  "sources:    base catalog platform"
  "desktop:    backend base catalog downloader logging platform projects update"
  "core:       agentfiles backend base catalog downloader logging platform projects sources task update"
  "cli:        backend base catalog core platform"
)

# The programs, each a folder of sources, and the modules each may use: the
# same rule as for a module, one layer above them all. A program compiles
# seeing and linking only these, so an include of another module does not
# build, and `./dev.sh deps` checks its includes too. Every folder under cmd/
# needs a line; the GUI tests' driver reads the desktop's window tables.
#   "folder: the modules it may use"
set(QORIN_PROGRAM_TABLE
  "cmd/qorin:              base catalog cli core platform"
  "cmd/qorin-winui:        agentfiles backend base catalog desktop logging platform"
  "cmd/qorin-install-wait: base platform"
  "tests/gui:              desktop"
)

# What a module's tests may use beyond the module itself and tests/support.
# The console program's lines are checked against the desktop pane's filter:
# the one test that needs both sides of that vocabulary.
set(QORIN_TEST_USES_cli desktop)

# Splits a table line "name: the modules it may use" into two variables.
macro(qorin_split_table_line line name_regex name_var uses_var)
  string(REGEX MATCH "^(${name_regex}):(.*)$" _ok "${line}")
  if(NOT _ok)
    message(FATAL_ERROR "cmake/modules.cmake: cannot read the line \"${line}\"")
  endif()
  set(${name_var} ${CMAKE_MATCH_1})
  separate_arguments(${uses_var} UNIX_COMMAND "${CMAKE_MATCH_2}")
endmacro()

# Sets QORIN_MODULE_NAMES (table order) and QORIN_USES_<module> for every
# line of the table, whether or not its folder exists; likewise
# QORIN_PROGRAM_DIRS and QORIN_PROGRAM_USES_<folder> for the programs.
macro(qorin_read_module_table)
  set(QORIN_MODULE_NAMES)
  foreach(_line IN LISTS QORIN_MODULE_TABLE)
    qorin_split_table_line("${_line}" "[a-z_]+" _mod _uses)
    list(APPEND QORIN_MODULE_NAMES ${_mod})
    set(QORIN_USES_${_mod} ${_uses})
  endforeach()
  set(QORIN_PROGRAM_DIRS)
  foreach(_line IN LISTS QORIN_PROGRAM_TABLE)
    qorin_split_table_line("${_line}" "[a-z_-]+/[a-z_/-]+" _dir _uses)
    list(APPEND QORIN_PROGRAM_DIRS ${_dir})
    set(QORIN_PROGRAM_USES_${_dir} ${_uses})
  endforeach()
  foreach(_user IN LISTS QORIN_MODULE_NAMES QORIN_PROGRAM_DIRS)
    foreach(_dep IN LISTS QORIN_USES_${_user} QORIN_PROGRAM_USES_${_user})
      if(NOT _dep IN_LIST QORIN_MODULE_NAMES)
        message(FATAL_ERROR "cmake/modules.cmake: ${_user} uses \"${_dep}\", which has no line of its own")
      endif()
    endforeach()
  endforeach()
endmacro()
