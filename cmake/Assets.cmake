# The front-end's build output is embedded into the executable (filled in with
# the front-end build).
set(LOTVANE_ASSET_SOURCES "")
