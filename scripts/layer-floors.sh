# The floors of src/, lowest first (docs/architecture.md). A folder may use the folders of lower
# floors; folders that share a floor never use each other. Sourced by check-layers.sh and
# check-layer-symbols.sh.
floors=(
  "host"
  "foundation"
  "vm"
  "script_objects data"
  "runner"
  "builtins"
  "graphics"
  "drawing"
  "audio physics particles net services"
  "program"
)
declare -A floor_of
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do floor_of[$folder]=$i; done
done
