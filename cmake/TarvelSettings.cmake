# Build settings of the setup program. They reach the code through the header
# tarvelsettings.h, generated into the build tree; nothing is read at run time.

set(TARVEL_SERVICE_ENDPOINT "http://127.0.0.1:8080/cgi-bin/orvexa/cgi" CACHE STRING
    "Update service endpoint that the worker uses")
set(TARVEL_DEFAULT_ENDPOINT "${TARVEL_SERVICE_ENDPOINT}" CACHE STRING
    "The client's built-in endpoint, used only while no endpoint has been set")
set(TARVEL_APPLICATION_GUID "f9f44d44-3f1c-09c7-e162-edbe7f3ec785" CACHE STRING
    "Identifier of the application at the update service")
set(TARVEL_SERVICE_CREDENTIAL_FILE "" CACHE FILEPATH
    "File outside the source tree holding the 26-character service credential")

# The development placeholder has the credential's form (26 of A-Z, 0-9) so that
# the reference service and the tests exercise the same code path.
set(_tarvel_credential "DEVELOPMENT0CREDENTIAL0000")
if(TARVEL_SERVICE_CREDENTIAL_FILE)
    get_filename_component(_cred_file "${TARVEL_SERVICE_CREDENTIAL_FILE}" ABSOLUTE)
    file(RELATIVE_PATH _cred_rel "${CMAKE_SOURCE_DIR}" "${_cred_file}")
    if(NOT _cred_rel MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${_cred_rel}")
        message(FATAL_ERROR "TARVEL_SERVICE_CREDENTIAL_FILE must lie outside the source tree")
    endif()
    if(NOT EXISTS "${_cred_file}")
        message(FATAL_ERROR "TARVEL_SERVICE_CREDENTIAL_FILE does not exist: ${_cred_file}")
    endif()
    file(READ "${_cred_file}" _tarvel_credential)
    string(STRIP "${_tarvel_credential}" _tarvel_credential)
    # Never echo the value: only its shape is checked.
    if(NOT _tarvel_credential MATCHES "^[A-Z0-9]+$")
        message(FATAL_ERROR "The credential in TARVEL_SERVICE_CREDENTIAL_FILE must consist of A-Z and 0-9")
    endif()
    string(LENGTH "${_tarvel_credential}" _cred_len)
    if(NOT _cred_len EQUAL 26)
        message(FATAL_ERROR "The credential in TARVEL_SERVICE_CREDENTIAL_FILE must be 26 characters long")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_cred_file}")
else()
    message(WARNING "TARVEL_SERVICE_CREDENTIAL_FILE is not set: the build carries a development "
                    "placeholder credential that a real update service refuses.")
endif()

foreach(_url IN ITEMS TARVEL_SERVICE_ENDPOINT TARVEL_DEFAULT_ENDPOINT)
    if(NOT ${_url} MATCHES "^https?://[^/\"]+")
        message(FATAL_ERROR "${_url} must be an http:// or https:// URL")
    endif()
endforeach()

# Namespaces and action URIs of the update service. They must equal what the
# service writes in its replies; they go into the service description from
# which the SOAP client is generated, and into tarvelsettings.h.
set(TARVEL_SERVICE_NAMESPACE "http://www.orvexa.com/services/UpdateService" CACHE STRING
    "Namespace URI of the update service (prefix xUpdateServiceNS1)")
set(TARVEL_SCHEMA_NAMESPACE "http://www.orvexa.com/schemas/soap/UpdateService" CACHE STRING
    "Namespace URI of the update service's message types (prefix xUpdateServiceNS2)")
set(TARVEL_ACTION_BASE "http://www.orvexa.com/UpdateService?action=" CACHE STRING
    "Action URIs of the update service: this text followed by the operation's name")
foreach(_uri IN ITEMS TARVEL_SERVICE_NAMESPACE TARVEL_SCHEMA_NAMESPACE TARVEL_ACTION_BASE)
    if(NOT ${_uri} MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:[^\"<>&' ]+$")
        message(FATAL_ERROR "${_uri} must be a URI without quotes, spaces, '<', '>' or '&'")
    endif()
endforeach()

# The installer's publisher. With a common name set, an installer is started
# only when its Authenticode signature is valid, chains to a trusted root, is
# meant for code signing, and its signer's CN and O equal these exactly.
set(TARVEL_INSTALLER_PUBLISHER_CN "" CACHE STRING
    "Common name of the installer's signer; empty: installers are not checked")
set(TARVEL_INSTALLER_PUBLISHER_O "" CACHE STRING
    "Organization of the installer's signer, compared exactly")
set(TARVEL_INSTALLER_TRUST_ANCHORS "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "POSIX stand-in only: PEM bundle of the roots an installer's signature may chain to")
foreach(_text IN ITEMS TARVEL_INSTALLER_PUBLISHER_CN TARVEL_INSTALLER_PUBLISHER_O
                       TARVEL_INSTALLER_TRUST_ANCHORS)
    if(${_text} MATCHES "[\"\\\n]")
        message(FATAL_ERROR "${_text} must not contain quotes, backslashes or line breaks")
    endif()
endforeach()
if(TARVEL_INSTALLER_PUBLISHER_O AND NOT TARVEL_INSTALLER_PUBLISHER_CN)
    message(FATAL_ERROR "TARVEL_INSTALLER_PUBLISHER_O is set without TARVEL_INSTALLER_PUBLISHER_CN")
endif()

set(TARVEL_SERVICE_CREDENTIAL "${_tarvel_credential}")
set(TARVEL_SETTINGS_DIR "${CMAKE_BINARY_DIR}/settings")
configure_file("${CMAKE_CURRENT_LIST_DIR}/tarvelsettings.h.in"
               "${TARVEL_SETTINGS_DIR}/tarvelsettings.h" @ONLY)
unset(TARVEL_SERVICE_CREDENTIAL)
unset(_tarvel_credential)

add_library(tarvel_settings INTERFACE)
target_include_directories(tarvel_settings INTERFACE "${TARVEL_SETTINGS_DIR}")
