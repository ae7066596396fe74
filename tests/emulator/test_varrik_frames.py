"""The second family's frame data as the emulator builds it: algorithm-image datagrams, part bytes and
the texts it serves."""

import json
import struct
import unittest

from varrik_frames import ALGO_PAYLOAD, algo_datagrams, amplitude_bytes, depth_bytes, raw_bytes
from varrik_texts import BLOCK_BYTES, TextScenarioError, VarrikTexts, block


def header(datagram):
    """(magic, version, size, count, order) of one datagram."""
    magic, version, _, size, _, count, order, _ = struct.unpack_from("<HHIIIHHI", datagram)
    return magic, version, size, count, order


class AlgorithmImageDatagrams(unittest.TestCase):
    def test_pieces_of_each_form(self):
        image = bytes(i & 0xFF for i in range(3000))
        whole = algo_datagrams(image, "whole")
        self.assertEqual([len(d) for d in whole], [1472, 1472, 24 + 3000 - 2 * ALGO_PAYLOAD])
        self.assertEqual([header(d) for d in whole], [(0xEB90, 1, 3000, 3, i) for i in range(3)])
        self.assertEqual(b"".join(d[24:] for d in whole), image)
        cases = {
            "lost": [0, 2],
            "reordered": [2, 0, 1],
        }
        for form, orders in cases.items():
            with self.subTest(form=form):
                self.assertEqual([header(d)[4] for d in algo_datagrams(image, form)], orders)
        self.assertEqual(len(algo_datagrams(image, "short")[0]), 20)
        self.assertEqual(header(algo_datagrams(image, "bad")[0])[0], 0x1234)
        last = algo_datagrams(image, "over_long")[-1]
        self.assertEqual(header(last)[4], 2)
        self.assertGreater(2 * ALGO_PAYLOAD + len(last) - 24, 3000)


class PartBytes(unittest.TestCase):
    def test_sizes_and_values(self):
        depth = struct.unpack("<8f", depth_bytes(4, 2, 1))
        self.assertEqual(depth[0], 2.0)
        self.assertAlmostEqual(depth[7], 2.0 + 7 / 8.0, places=6)
        self.assertEqual(len(amplitude_bytes(4, 2, 3, 0)), 24)
        self.assertEqual(raw_bytes(16, 8)[16 * 7 + 5], 7 ^ 5)


class Texts(unittest.TestCase):
    def test_default_and_replaced_texts(self):
        texts = VarrikTexts({}, "FW#ALG")
        self.assertEqual(texts.version, "FW#ALG")
        keys = [next(iter(e)) for e in json.loads(texts.parameter)["capability_list"]]
        self.assertEqual(len(keys), 37)
        self.assertEqual(len(block(texts.parameter)), BLOCK_BYTES)
        cut = VarrikTexts({"text_forms": {"function": "cut_off"}}, "x")
        with self.assertRaises(ValueError):
            json.loads(cut.function)
        self.assertEqual(VarrikTexts({"texts": {"filter": {"filter_mode": 1}}}, "x").filter, '{"filter_mode":1}')
        with self.assertRaises(TextScenarioError):
            VarrikTexts({"text_forms": {"parameter": "odd"}}, "x")


if __name__ == "__main__":
    unittest.main()
