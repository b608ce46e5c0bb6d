# Lets a host find the installed libraries, wherever they are moved, with CMake or pkg-config.
include(CMakePackageConfigHelpers)

set(package ${CMAKE_INSTALL_LIBDIR}/cmake/Qos)
install(EXPORT Qos NAMESPACE Qos:: FILE QosConfig.cmake DESTINATION ${package})
write_basic_package_version_file(QosConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QosConfigVersion.cmake DESTINATION ${package})

file(RELATIVE_PATH prefix_from_pkgconfig /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" prefix_from_pkgconfig ${prefix_from_pkgconfig})
configure_file(cmake/qos.pc.in qos.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qos.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
