#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: datagrams, texts and files
as the camera emulator (tests/emulator) builds them, and the hostile inputs each parser must refuse.
Run again after a change; the files are kept in the tree."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "emulator"))

import default_memory as dm  # noqa: E402
import gvcp_discovery  # noqa: E402
import gvcp_packets as gp  # noqa: E402
import varrik_discovery  # noqa: E402
from identity import default_identity  # noqa: E402


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def datagrams(*items):
    """The fuzz targets' datagram sequence: a 16-bit big-endian length before each."""
    return b"".join(struct.pack(">H", len(d)) + d for d in items)


def search_replies():
    camera = default_identity("192.0.2.2")
    ack = gvcp_discovery.build_discovery_ack(camera, 1)
    write("search_replies", "discovery_ack", b"\x00" + ack)
    write("search_replies", "discovery_ack_short", b"\x00" + ack[:200])
    # The firmware and camera-id fields without a zero byte: copies stop at 32 and 48 bytes.
    unbounded = bytearray(ack)
    unbounded[144:256] = b"F" * 32 + b"C" * 48 + b"S" * 16 + b"U" * 16
    write("search_replies", "discovery_texts_without_zero", b"\x00" + bytes(unbounded))
    image = gvcp_discovery.build_register_image(camera, 3956, gvcp_discovery.default_image_id(camera), [0.5] * 42,
                                                ext={"values": [1, -2, 3], "bytes": [7, 0, 0], "tail": "ee"})
    write("search_replies", "register_image", b"\x01" + gvcp_discovery.exchange_halves(image))
    write("search_replies", "register_image_cut", b"\x01" + gvcp_discovery.exchange_halves(image)[:530])
    varrik = default_identity("192.0.2.3", family="varrik")
    write("search_replies", "vrget_reply", b"\x02" + varrik_discovery.build_probe_reply(varrik.camera_id, varrik.ip,
                                                                                         varrik.mac))
    write("search_replies", "vrget_reply_plain",
          b"\x02" + varrik_discovery.build_probe_reply(varrik.camera_id, varrik.ip, varrik.mac, with_mac=False))
    write("search_replies", "vrget_long_address", b"\x02" + b"VR000000123" + b"9" * 200 + b"#" + b"a" * 100)


def gvcp_acks():
    value = struct.pack(">I", 0x12345678)
    # First byte: request kind (bits 0-2), resending path (bit 3), no patching of code and id (bit 7).
    write("gvcp_acks", "readreg_ack", b"\x00" + gp.build_ack(0, gp.READREG_ACK, 0, value))
    write("gvcp_acks", "readreg_ack_resend", b"\x08" + gp.build_ack(0, gp.READREG_ACK, 0, value))
    write("gvcp_acks", "readreg_ack_long_length", b"\x00" + gp.build_ack(0, gp.READREG_ACK, 0, value, length=400))
    write("gvcp_acks", "readreg_float_ack", b"\x01" + gp.build_ack(0, gp.READREG_ACK, 0, struct.pack(">f", 1.5)))
    write("gvcp_acks", "writereg_ack", b"\x02" + gp.build_ack(0, gp.WRITEREG_ACK, 0, struct.pack(">HH", 0, 1)))
    write("gvcp_acks", "writereg_ack_status", b"\x0a" + gp.build_ack(0x8006, gp.WRITEREG_ACK, 0))
    mem = struct.pack(">I", 0x10000000) + b'{"capability_list":[]}\x00'
    write("gvcp_acks", "readmem_ack_block", b"\x03" + gp.build_ack(0, gp.READMEM_ACK, 0, mem))
    write("gvcp_acks", "readmem_ack", b"\x0c" + gp.build_ack(0, gp.READMEM_ACK, 0, mem))
    write("gvcp_acks", "readmem_ack_overlong", b"\x04" + gp.build_ack(0, gp.READMEM_ACK, 0, mem + bytes(1300),
                                                                      length=0xFFFF))
    write("gvcp_acks", "writemem_ack", b"\x05" + gp.build_ack(0, gp.WRITEMEM_ACK, 0, struct.pack(">HH", 0, 64)))
    write("gvcp_acks", "wrong_id_unpatched", b"\x80" + gp.build_ack(0, gp.READREG_ACK, 0x4444, value))
    write("gvcp_acks", "header_only", b"\x00" + bytes(7))


def ptp_delay_req():
    # A DELAY_REQ of domain 10: the 34-byte common header and a zero origin timestamp.
    def message(kind, domain=10, length=44):
        head = struct.pack(">BBHBBH8s4s8sHHBb", kind, 2, length, domain, 0, 0, bytes(8), bytes(4),
                           bytes.fromhex("0251ffff5a000002"), 1, 7, 1, 0x7F)
        return head + bytes(10)
    write("ptp_delay_req", "delay_req", b"\x00" + message(0x01))
    write("ptp_delay_req", "delay_req_many", b"\xfe" + message(0x01))
    write("ptp_delay_req", "delay_req_other_domain", b"\x00" + message(0x01, domain=3))
    write("ptp_delay_req", "delay_req_short", b"\x00" + message(0x01)[:20])
    write("ptp_delay_req", "sync_on_general", b"\x01" + message(0x08))


def pri_frame():
    def packet(kind, frame, sub, total, size, payload=b""):
        return struct.pack("<HBBHHIIIIIII", 0xEB90, 0, kind, 0, sub, frame, sub, total, size, 4, 2, 0x01080001) \
            + payload
    frame = [packet(1, 9, 0, 3, 8)] + [packet(2, 9, s, 3, 8, bytes([s + 1]) * 8) for s in (2, 0, 1)]
    write("pri_frame", "three_sub_frames", datagrams(*frame))
    write("pri_frame", "repeated_and_missing", datagrams(frame[0], frame[1], frame[1], frame[0], frame[2]))
    # A leader announcing 0xFFFFFFFF sub-frames of 0xFFFFFFFF bytes: refused, memory stays bounded.
    huge = packet(1, 9, 0, 0xFFFFFFFF, 0xFFFFFFFF)
    write("pri_frame", "leader_all_ones", datagrams(huge, *[packet(2, 9, s, 0xFFFFFFFF, 0xFFFFFFFF, bytes(1400))
                                                           for s in range(8)]))
    write("pri_frame", "leader_wrapping_product", datagrams(packet(1, 9, 0, 0x10000, 0x10001),
                                                            packet(2, 9, 0, 0x10000, 0x10001, bytes(1))))


def side_data():
    imu = struct.pack(">6hI Q", 100, -100, 16384, 1, -1, 2, 5, 123456) + bytes(32)
    write("side_data", "imu_sample", b"\x00" + imu)
    write("side_data", "imu_short", b"\x00" + imu[:40])
    write("side_data", "msop_datagram", b"\x01" + bytes(i & 0xFF for i in range(976)))
    ack = bytes(16)

    def laser(angle_min, angle_max, increment, count):
        return bytes(12) + struct.pack("<fff", angle_min, angle_max, increment) + bytes(12) + struct.pack("<f", count)
    head = laser(-1.5, 1.5, 0.01, 301)
    write("side_data", "laser_scan", b"\x02" + head + ack)
    write("side_data", "laser_scan_computed_count", b"\x02" + laser(-1.5, 1.5, 0.01, 0) + ack)
    write("side_data", "laser_scan_refused_ack", b"\x02" + head + bytes(8) + struct.pack("<Q", 1))
    # range_count 1e30: refused with -4 before anything is sent.
    write("side_data", "laser_range_count_1e30", b"\x02" + laser(-1.5, 1.5, 0.01, 1e30) + ack)
    write("side_data", "laser_no_ranges", b"\x03" + head + ack)


def text_of(data):
    return data.rstrip(b"\0") if isinstance(data, bytes) else data.encode("utf-8")


def nested(depth):
    """A filter text nested depth arrays deep (no stack overflow in any parser)."""
    return b'{"filter_func":' + b"[" * depth + b"]" * depth + b"}"


def json_texts():
    import json
    filter_text = json.dumps(dm.FILTER_SETTINGS).encode()
    for op in range(4):
        write("json_texts", "filter_%d" % op, bytes([op]) + filter_text)
    write("json_texts", "filter_normalise_public", b"\x30" + filter_text)
    # A filter text nested 100,000 arrays deep.
    write("json_texts", "filter_nested_100000", b"\x00" + nested(100000))
    write("json_texts", "filter_nested_100000_read", b"\x01" + nested(100000))
    write("json_texts", "found_by_key", b"\x03" + b'{"enable":true,"value":2.5,"count":7}')
    calib = text_of(dm.calibration_text(0))
    write("json_texts", "intrinsics_arrays", b"\x04" + calib)
    long_array = b'{"TOF_Intr":[' + b",".join(b"1.5" for _ in range(40)) + b'],"RDtoRGB":[1e300,-1e300,"x",null]}'
    write("json_texts", "intrinsics_too_many", b"\x04" + long_array)
    params = json.dumps(dm.APPLICATION_PARAMS).encode()
    write("json_texts", "application_params", b"\x15" + params)
    write("json_texts", "calibration_two_tof", b"\x06" + calib)
    too_long = (b'{"RDtoRGB":[' + b",".join(b"2" for _ in range(30)) + b'],"RDtoVirtualTOF":[' +
                b",".join(b"3" for _ in range(30)) + b'],"distCoeffs_TOF":[' + b",".join(b"4" for _ in range(30)) +
                b'],"distCoeffs_RGB":[' + b",".join(b"5" for _ in range(30)) + b']}')
    write("json_texts", "calibration_arrays_too_long", b"\x07" + too_long)
    write("json_texts", "calibration_not_json", b"\x06" + b'{"Intr_TOF":[1,2,')


def interface_texts():
    texts = [text_of(dm.parameter_capability_text()), text_of(dm.function_capability_text()),
             text_of(dm.json_text(dm.FILTER_SETTINGS)), text_of(dm.original_calibration_text())]
    write("interface_texts", "emulator_texts", b"\0".join(texts))
    write("interface_texts", "wrong_types", b'{"capability_list":[{"first_exposure":{"min":"a","max":1e30,'
          b'"support":3.7}}]}\0{"capability_list":[{"imu":"on"}]}\0[1]\0{"Intrs":[1,2]}')
    write("interface_texts", "calibration_not_json", b"\0\0\0" + b'{"Intrs":{"Intr_TOF":[1,2')
    write("interface_texts", "nested", nested(1000) + b"\0" + nested(1000) + b"\0" + nested(1000))


def map_archive():
    import io
    import zipfile

    def archive(entries, symlink=None):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in entries:
                z.writestr(name, data)
            if symlink:
                info = zipfile.ZipInfo(symlink[0])
                info.external_attr = (0o120777 << 16)
                z.writestr(info, symlink[1])
        return out.getvalue()
    write("map_archive", "maps", archive([("high/map.pgm", b"P5 4 2 255\n" + bytes(8)), ("high/map.yaml", "resolution: 0.05\n"),
                                          ("low/", b""), ("low/map.json", '{"map_name":"map_a"}')]))
    write("map_archive", "traversal", archive([("../outside.txt", b"x"), ("/tmp/absolute.txt", b"y"),
                                               ("a/../../up.txt", b"z"), ("c:\\win.txt", b"w"), ("ok.txt", b"k")]))
    write("map_archive", "link_entry", archive([("inside.txt", b"i")], symlink=("link", "/etc")))
    write("map_archive", "link_then_file", archive([("link/passwd", b"p")], symlink=("link", "..")))
    write("map_archive", "stored", b"PK\x05\x06" + bytes(18))


def gvsp_stream():
    import gvsp_stream as gs
    pattern = gs.Pattern()

    def frame(block, leader_body, data, payload_type, height, standard=False, prefix=b"", per_packet=1452,
              leader_status=0, end_type=None):
        h = gs.STANDARD_HEADER if standard else gs.EXTENDED_HEADER
        per = per_packet - (h - gs.EXTENDED_HEADER) - len(prefix)
        packets = [gs.header(gs.FORMAT_LEADER, block, 0, leader_status, standard) + leader_body]
        for n, at in enumerate(range(0, len(data), per), start=1):
            packets.append(gs.header(gs.FORMAT_PAYLOAD, block, n, 0, standard) + prefix + data[at:at + per])
        packets.append(gs.header(gs.FORMAT_TRAILER, block, len(packets), 0, standard) +
                       gs.trailer(payload_type if end_type is None else end_type, height))
        return packets

    def image(block, image_type, fmt, width, height, frameid, **kw):
        data = pattern.frame(fmt, width, height, frameid)
        return frame(block, gs.image_leader(image_type, 1, 1000.5, fmt, width, height, frameid, 0), data, 1, height,
                     **kw)
    depth = image(1, 1, gs.MONO12, 64, 24, 5)
    amp = image(1, 2, gs.MONO12P, 64, 24, 5, standard=True)
    write("gvsp_stream", "depth_and_amp", b"\x00" + datagrams(*(depth + amp)))
    write("gvsp_stream", "depth_packed_formats", b"\x00" + datagrams(*(image(2, 1, gs.MONO12_PACKED, 64, 24, 6) +
                                                                      image(3, 2, gs.MONO8, 64, 24, 6))))
    write("gvsp_stream", "depth_lost_and_repeated", b"\x00" + datagrams(*(depth[:2] + depth[1:2] + depth[3:])))
    write("gvsp_stream", "depth_wrong_trailer", b"\x00" + datagrams(*image(4, 1, gs.MONO12, 64, 24, 7, end_type=6)))
    rgb = image(5, 4, gs.MONO8, 64, 24, 8)
    write("gvsp_stream", "rgb_uncompressed", b"\x00" + datagrams(*rgb))
    jpeg = b"\xff\xd8" + bytes(range(200)).replace(b"\xff\xd9", b"\xff\x00") + b"\xff\xd9\0\0\0"
    write("gvsp_stream", "rgb_jpeg", b"\x04" + datagrams(*frame(6, gs.jpeg_leader(6, 1000.5, len(jpeg), 9), jpeg, 6, 0)))
    enc = bytes(300)
    write("gvsp_stream", "rgb_encoded", b"\x01" + datagrams(*frame(7, gs.encoded_leader(8, len(enc)), enc, 8, 0,
                                                                    prefix=struct.pack(">II", 1000, 5))))
    for mode, payload_type in sorted(gs.ALGORITHM_PAYLOAD.items()):
        algo = pattern.frame(gs.MONO8, gs.ALGORITHM_BYTES, 1, 3)
        write("gvsp_stream", "algorithm_mode_%d" % mode, bytes([mode << 3]) + datagrams(
            *frame(8, gs.algorithm_leader(payload_type, 1000.5, len(algo)), algo, payload_type, 0)))
    # Leaders announcing more than any slot may hold.
    write("gvsp_stream", "jpeg_leader_huge", b"\x04" + datagrams(
        gs.header(gs.FORMAT_LEADER, 9, 0) + gs.jpeg_leader(6, 1000.5, 0xFFFFFFFFFFFF, 9),
        gs.header(gs.FORMAT_PAYLOAD, 9, 1) + bytes(1400)))
    write("gvsp_stream", "image_leader_huge", b"\x00" + datagrams(
        gs.header(gs.FORMAT_LEADER, 10, 0) + gs.image_leader(1, 1, 1.0, gs.MONO16, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0),
        gs.header(gs.FORMAT_PAYLOAD, 10, 1) + bytes(1400)))
    write("gvsp_stream", "resend_status", b"\x00" + datagrams(*[gs.header(gs.FORMAT_PAYLOAD, 1, 1, 0x0100) + bytes(64)]
                                                             + depth))


def file_channel():
    import hashlib
    body = b'{"capability_list":[]}' * 20
    digest = hashlib.md5(body).hexdigest().encode()

    def rsp(reqid, kind, index=1, code=0):
        return struct.pack("<IIIi", reqid, kind, index, code)

    def head(reqid, file_type, length, md5=digest):
        return struct.pack("<IIIIII", reqid, 0, 1, file_type, length >> 32, length & 0xFFFFFFFF) + \
            md5.ljust(64, b"\0")

    def data_head(reqid, index, length):
        return struct.pack("<IIII", reqid, 1, index, length)
    # First byte: file type << 3; bit 0 clear: the stand-in sets the answer's request id.
    t = 5
    whole = rsp(0, 6) + head(77, t, len(body)) + data_head(77, 1, 200) + body[:200] + \
        data_head(77, 2, len(body) - 200) + body[200:]
    write("file_channel", "download_in_two_pieces", bytes([t << 3]) + whole)
    write("file_channel", "download_wrong_digest", bytes([t << 3]) + whole.replace(digest, b"0" * 32))
    write("file_channel", "download_cut", bytes([t << 3]) + whole[:300])
    # A data head announcing 0xFFFFFFFF bytes, then a short stream: a failed download, no file.
    write("file_channel", "data_msg_len_all_ones", bytes([t << 3]) + rsp(0, 6) + head(77, t, len(body)) +
          data_head(77, 1, 0xFFFFFFFF) + body)
    write("file_channel", "head_length_huge", bytes([t << 3]) + rsp(0, 6) + head(77, t, 0xFFFFFFFFFFFFFFFF) +
          data_head(77, 1, 16) + bytes(16))
    write("file_channel", "answer_refused", bytes([t << 3]) + rsp(0, 6, code=-3))
    write("file_channel", "answer_unpatched", bytes([(t << 3) | 1]) + rsp(12345, 6))


def png_chunk(kind, body):
    import zlib
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_declaring(width, height, depth=16, colour=2):
    """A PNG whose header declares width x height, with one small compressed row only."""
    import zlib
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(bytes(64))) + png_chunk(b"IEND", b""))


def image_cloud():
    import cv2
    import numpy
    xyz = numpy.zeros((4, 8, 3), numpy.uint16)
    for r in range(4):
        for c in range(8):
            xyz[r, c] = ((c * 10) & 0xFFFF, (65536 - r * 10) & 0xFFFF, 5000 + r * 8 + c)
    cloud = cv2.imencode(".png", xyz)[1].tobytes()
    grey = cv2.imencode(".jpg", numpy.full((4, 8), 90, numpy.uint8))[1].tobytes()
    colour = cv2.imencode(".jpg", numpy.full((4, 8, 3), 120, numpy.uint8))[1].tobytes()
    small = cv2.imencode(".jpg", numpy.full((2, 2), 90, numpy.uint8))[1].tobytes()
    write("image_cloud", "cloud", cloud)
    write("image_cloud", "cloud_grey_companion", cloud + b"\0JPG" + grey)
    write("image_cloud", "cloud_colour_companion", cloud + b"\0JPG" + colour)
    write("image_cloud", "cloud_small_companion", cloud + b"\0JPG" + small)
    write("image_cloud", "cloud_8bit", cv2.imencode(".png", numpy.zeros((4, 8, 3), numpy.uint8))[1].tobytes())
    # 65,535 x 65,535 pixels declared: -1 before any pixel buffer.
    write("image_cloud", "png_65535_square", png_declaring(65535, 65535))
    write("image_cloud", "companion_declaring_huge", cloud + b"\0JPG" + png_declaring(60000, 60000, 8, 0))


def depth_files():
    import cv2
    import numpy
    depth = cv2.imencode(".pgm", (numpy.arange(32, dtype=numpy.uint16).reshape(4, 8) * 100))[1].tobytes()
    intrinsics = struct.pack("<HHxxxxffff", 8, 4, 500.0, 500.0, 4.0, 2.0)
    write("depth_files", "pgm_8x4", intrinsics + depth)
    write("depth_files", "pgm_smaller_than_intrinsics", struct.pack("<HHxxxxffff", 16, 16, 1, 1, 0, 0) + depth)
    write("depth_files", "pgm_declaring_huge", intrinsics + b"P5\n60000 60000\n65535\n" + bytes(64))
    write("depth_files", "text_2x2", "xyz 2 2\n0.1 0.2 1.5\n0.3 0.4 1.6\n-0.1 -0.2 1.7\n0 0 0\n")
    # "xyz 100000 100000": an empty image, nothing of that size allocated.
    write("depth_files", "text_100000_square", "xyz 100000 100000\n1 2 3\n")
    write("depth_files", "text_short_data", "xyz 3 3\n1 2 3\n")


def pallet_settings():
    write("pallet_settings", "flat_settings", '{"R":[0.1,0.2,0.3],"t":[1,2,3],"ground_y":-120,"min_leg":45.0,'
                                              '"max_z":3000,"unknown":{"value":1}}')
    write("pallet_settings", "wrong_types", '{"R":[1,"a"],"t":null,"ground_y":"x","min_leg":1e400,"max_z":[1]}')
    write("pallet_settings", "nested_100000", "[" * 100000 + "]" * 100000)
    write("pallet_settings", "not_json", '{"ground_y": ')


TARGETS = [search_replies, gvcp_acks, ptp_delay_req, pri_frame, side_data, json_texts, interface_texts, map_archive, gvsp_stream, file_channel, image_cloud, depth_files, pallet_settings]

if __name__ == "__main__":
    for make in TARGETS:
        make()
