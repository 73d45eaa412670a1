# Lays the first-start settings down beside the program, as an installer does
# on a new machine; settings the program has saved there since are kept.
# cmake -DSOURCE=data/<program>/SysSet.ini -DTARGET=<program folder>/SysSet.ini -P FirstStart.cmake
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
