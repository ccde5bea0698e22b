# What `cmake --install` puts under the prefix: the programs with names that
# cannot clash on a system, the machine's COMMAND.COM where an installed door
# finds it (share/scrawler), the manual pages, the super-server wrapper, the
# sample service units pointing at the installed paths, and the README.
include(GNUInstallDirs)

# Each tool under scrawler-NAME; the console program's target is
# sysop_console (src/console's library has the name console).
foreach(program bridge board sysop_console lineecho ansiview)
  string(REPLACE "sysop_" "" name ${program})
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME scrawler-${name})
  # A renamed copy is no target's: an install with --strip (cpack's) strips
  # it here.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_STRIP}
        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/scrawler-${name})
    endif()")
endforeach()
install(TARGETS scrawler DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/COMMAND.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/scrawler)

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The wrapper and the samples name the checkout's paths (services/ beside a
# build/); their installed copies name the installed ones, under the prefix
# the install is made for (cpack's too), so they are written at install time.
install(CODE "
  set(services ${PROJECT_SOURCE_DIR}/services)
  set(staged ${PROJECT_BINARY_DIR}/services-installed)
  set(wrapper \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/scrawler/scrawler-call)
  set(bridge \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/scrawler-bridge)
  file(MAKE_DIRECTORY \${staged})
  foreach(name scrawler-call scrawler.socket scrawler@.service inetd.conf)
    file(READ \${services}/\${name} text)
    string(REPLACE \"/srv/bbs/services/scrawler-call\" \"\${wrapper}\" text \"\${text}\")
    string(REPLACE \"\$(dirname \\\"\$0\\\")/../build/bridge\" \"\${bridge}\" text \"\${text}\")
    file(WRITE \${staged}/\${name} \"\${text}\")
  endforeach()
  file(INSTALL \${staged}/scrawler-call DESTINATION
       \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/scrawler
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  file(INSTALL \${staged}/scrawler.socket \${staged}/scrawler@.service \${staged}/inetd.conf
       DESTINATION \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples)
")
