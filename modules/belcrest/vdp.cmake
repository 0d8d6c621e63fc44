# The display processor: registers and ports, and the line renderers of the
# five screen modes for 8-, 16- and 32-bit pixels.
target_sources(BelcrestMachine PRIVATE
  vdp/VdpRegisters.cpp
  vdp/Mode4Renderer.cpp
  vdp/Mode4Sprites.cpp
  vdp/TmsRenderers.cpp
  vdp/VdpRenderers.cpp)
if(BELCREST_ALIGN_LOOPS)
  set_source_files_properties(vdp/Mode4Renderer.cpp vdp/Mode4Sprites.cpp
    PROPERTIES COMPILE_OPTIONS "-falign-loops=64;-falign-functions=64")
endif()

if(QUINTAR_TESTS)
  add_subdirectory(vdp/tests)
endif()
