# Everything comes from Debian packages; nothing is downloaded at configure time.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Debian's JUCE decodes FLAC and Ogg Vorbis with the system libraries.
pkg_check_modules(VELMORA_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
pkg_check_modules(VELMORA_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# The editor finds installed font faces (collections included) and reads their outlines itself.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
# The stand-alone program's start-up window talks to the X server itself, on a thread of its own.
find_package(X11 REQUIRED)

add_library(velmora_system_libraries INTERFACE)
target_link_libraries(velmora_system_libraries INTERFACE
    PkgConfig::VELMORA_CODECS
    PkgConfig::VELMORA_CURL
    OpenSSL::Crypto
    Freetype::Freetype
    Fontconfig::Fontconfig
    X11::X11
    X11::Xrandr
    Threads::Threads
    ${CMAKE_DL_LIBS})
