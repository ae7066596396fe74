# Sourced by the demo scripts: the cameras' namespace and a veth pair into it.
# camera_network <name> <host address> <camera address>...: the namespace, held open by a sleeping
# process ($holder) that says when it is inside it; interfaces qz<name>host (here, with the host
# address /24) and qz<name>cam (in the namespace, with every camera address /24). cam runs a command in
# the namespace. The caller's EXIT trap runs camera_network_down.
camera_network() {
  local name=$1 host_ip=$2 state
  shift 2
  coproc netns_holder { exec unshare --net sh -c 'echo inside; exec sleep 600'; }
  holder=$netns_holder_PID
  if ! read -r -t 10 -u "${netns_holder[0]}" state || [ "$state" != inside ]; then
    echo "$(basename "$0"): the camera namespace did not come up" >&2
    return 1
  fi
  ip link add "qz${name}host" type veth peer name "qz${name}cam"
  camera_link="qz${name}host"
  ip link set "qz${name}cam" netns "$holder"
  ip addr add "$host_ip/24" dev "qz${name}host"
  ip link set "qz${name}host" up
  cam ip link set lo up
  for address in "$@"; do cam ip addr add "$address/24" dev "qz${name}cam"; done
  cam ip link set "qz${name}cam" up
}
cam() { nsenter --net="/proc/$holder/ns/net" "$@"; }
# Removes the veth pair at once (a later script in the same namespace finds only loopback) and ends
# the namespace's holder.
camera_network_down() {
  if [ -n "${camera_link:-}" ]; then ip link del "$camera_link" 2>/dev/null || true; fi
  if [ -n "${holder:-}" ]; then kill "$holder" 2>/dev/null || true; fi
}
