# Sourced by the bench scripts that run Rekvar: rekvar_bus_settings prints a
# SysSet.ini with all twelve channels on the simulated slaves 1, 2 and 3 in
# bus mode (channel n on slave n mod 3 + 1, quantity n mod 14), a row every
# second and a save every 15 s.
rekvar_bus_settings() {
  printf '[Mode]\r\nMode=1\r\n[SampleStep]\r\nTime=1\r\n[SaveStep]\r\nTime=0\r\n'
  local section ch i
  for section in SlaveAddress RegisterAddress Switch; do
    printf '[%s]\r\n' "$section"
    i=0
    for ch in A B C D E F G H I J K L; do
      case $section in
        SlaveAddress) printf 'Ch%s=%d\r\n' "$ch" $((i % 3 + 1)) ;;
        RegisterAddress) printf 'Ch%s=%d\r\n' "$ch" $((i % 14)) ;;
        Switch) printf 'Ch%s=1\r\n' "$ch" ;;
      esac
      i=$((i + 1))
    done
  done
}
