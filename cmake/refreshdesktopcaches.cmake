# Install step: rebuilds the MIME, desktop-entry and icon caches under the installed data
# directory, so the new file type, launcher and icon show at once. Skipped for staged installs
# (DESTDIR set, as packaging does), where the target system's own triggers do this.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "DESTDIR is set: MIME, desktop and icon caches left to the target system")
  return()
endif()

if(IS_ABSOLUTE "${KALVO_INSTALL_DATADIR}")
  set(kalvo_datadir "${KALVO_INSTALL_DATADIR}")
else()
  set(kalvo_datadir "${CMAKE_INSTALL_PREFIX}/${KALVO_INSTALL_DATADIR}")
endif()

foreach(step "update-mime-database|mime" "update-desktop-database|applications"
             "gtk-update-icon-cache|icons/hicolor")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 tool)
  list(GET step 1 subdir)
  find_program(kalvo_tool_${tool} ${tool})
  if(NOT kalvo_tool_${tool})
    message(STATUS "${tool} not found: ${kalvo_datadir}/${subdir} not refreshed")
    continue()
  endif()
  set(args "${kalvo_datadir}/${subdir}")
  if(tool STREQUAL "gtk-update-icon-cache")
    # A per-user or /usr/local hicolor tree has no index.theme of its own.
    set(args --quiet --force --ignore-theme-index ${args})
  elseif(tool STREQUAL "update-desktop-database")
    set(args --quiet ${args})
  endif()
  list(JOIN args " " shown)
  message(STATUS "Refreshing: ${tool} ${shown}")
  execute_process(COMMAND "${kalvo_tool_${tool}}" ${args} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(WARNING "${tool} failed (${result}); the cache under ${kalvo_datadir} may be stale")
  endif()
endforeach()
