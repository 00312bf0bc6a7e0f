# The one place where JUCE is configured for every target of the tree.

add_library(velmora_juce_settings INTERFACE)
target_compile_definitions(velmora_juce_settings INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # Hosts and compiled factory presets address parameters by layout position.
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
    # The test host loads the built bundle through JUCE's own VST3 hosting.
    JUCE_PLUGINHOST_VST3=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

# The modules are compiled only into the shared-code library (linked PRIVATE there).
add_library(velmora_juce_modules INTERFACE)
target_link_libraries(velmora_juce_modules INTERFACE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_dsp
    juce::juce_gui_extra
    juce::juce_cryptography
    juce::juce_recommended_config_flags)

add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter>)

# Consumers of the shared-code library (tests, bench) see the same headers and
# definitions as the library itself.
function(velmora_use_shared_code target)
    target_link_libraries(${target} PRIVATE Velmora)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Velmora,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Velmora,COMPILE_DEFINITIONS>)
endfunction()
