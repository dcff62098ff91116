#!/usr/bin/env python3
"""Re-computes a Lotvane draw from its proof file, without the program.

    python3 tools/verify_draw.py draw-12-proof.json

The proof file is what "/proofHis?id=N" downloads. The check follows
docs/draw-proof.md: every record's body matches its SHA-256, the pools match
their fingerprints, the groups re-computed from the seed and the pools
(recusals included) equal the groups in the record and the groups stored.
Exit status 0 when everything agrees, 1 with the first difference otherwise.
Python standard library only.
"""
import hashlib
import hmac
import json
import sys
import zlib

CONSTRUCTION = 1
POOL_KINDS = ("leaders", "workers", "merchants")


class Stream:
    """HMAC-SHA-256 in counter mode keyed by the 32-byte seed."""

    def __init__(self, seed):
        self.key = seed
        self.counter = 0
        self.buf = b""

    def next64(self):
        while len(self.buf) < 8:
            block = hmac.new(self.key, self.counter.to_bytes(8, "big"), hashlib.sha256).digest()
            self.counter += 1
            self.buf += block
        x, self.buf = int.from_bytes(self.buf[:8], "big"), self.buf[8:]
        return x

    def below(self, n):
        """Uniform 0 <= r < n by rejection sampling."""
        limit = (1 << 64) - ((1 << 64) % n)
        while True:
            x = self.next64()
            if x < limit:
                return x % n


class Pool:
    """Partial Fisher-Yates over the ids in ascending order."""

    def __init__(self, ids):
        self.ids = list(ids)
        self.taken = 0

    def left(self):
        return len(self.ids) - self.taken

    def pick(self, stream):
        j = self.taken + stream.below(self.left())
        self.ids[self.taken], self.ids[j] = self.ids[j], self.ids[self.taken]
        self.taken += 1
        return self.ids[self.taken - 1]


def unpack_varints(raw):
    ids, value, delta, shift = [], 0, 0, 0
    for b in raw:
        delta |= (b & 0x7F) << shift
        shift += 7
        if b & 0x80:
            continue
        if ids and delta == 0:
            raise ValueError("ids not ascending")
        value += delta
        ids.append(value)
        delta, shift = 0, 0
    if shift:
        raise ValueError("truncated varint")
    return ids


def construct(counts, stream, leaders, workers, merchants):
    groups = []
    for _ in range(counts["G"]):
        g = {"leader": leaders.pick(stream), "inspactors": [], "merchants": []}
        for _ in range(counts["K"]):
            g["inspactors"].append(workers.pick(stream))
        for _ in range(counts["M"]):
            g["merchants"].append(merchants.pick(stream))
        groups.append(g)
    return groups


def verify(proof):
    """Returns (True, groups) or (False, the first difference)."""
    records = proof["records"]
    bodies = []
    for r in records:
        if hashlib.sha256(r["body"].encode("utf-8")).hexdigest() != r["hash"]:
            return False, "record %d: body does not match its hash" % r["seq"]
        bodies.append(json.loads(r["body"]))
    if not bodies or bodies[0]["type"] != "draw":
        return False, "no draw record"
    draw = bodies[0]
    if draw["construction"] != CONSTRUCTION:
        return False, "unknown construction %r" % draw["construction"]

    pools = {}
    for kind in POOL_KINDS:
        p = proof["pools"][kind]
        raw = zlib.decompress(bytes.fromhex(p["zlib"]))
        digest = hashlib.sha256(raw).hexdigest()
        if digest != p["sha256"] or digest != draw["pools"][kind]["sha256"]:
            return False, "pool %s does not match its fingerprint" % kind
        ids = unpack_varints(raw)
        if len(ids) != draw["pools"][kind]["count"]:
            return False, "pool %s holds %d ids, the record says %d" % (kind, len(ids), draw["pools"][kind]["count"])
        pools[kind] = Pool(ids)

    counts = draw["counts"]
    stream = Stream(bytes.fromhex(draw["seed"]))
    if pools["leaders"].left() < counts["G"] or pools["workers"].left() < counts["G"] * counts["K"] \
            or pools["merchants"].left() < counts["G"] * counts["M"]:
        return False, "pools too small for the counts"
    groups = construct(counts, stream, pools["leaders"], pools["workers"], pools["merchants"])
    if groups != draw["groups"]:
        return False, "the groups re-computed from the seed differ from the record"

    for r in bodies[1:]:
        if r["type"] != "recusal":
            continue
        pool = pools["leaders" if r["kind"] == "leader" else "merchants" if r["kind"] == "merchant" else "workers"]
        picked = [pool.pick(stream) for _ in range(len(r["skipped"]) + 1)]
        if picked != r["skipped"] + [r["replacement"]]:
            return False, "the replacement of recusal %r differs from the re-computed one" % r["memberId"]
        g = groups[r["group"]]
        if r["kind"] == "leader":
            if g["leader"] != r["memberId"]:
                return False, "recused leader not in the group"
            g["leader"] = r["replacement"]
        else:
            members = g["merchants" if r["kind"] == "merchant" else "inspactors"]
            if r["memberId"] not in members:
                return False, "recused member not in the group"
            members[members.index(r["memberId"])] = r["replacement"]

    stored = proof.get("groups")
    if stored is not None:
        if len(stored) != len(groups):
            return False, "%d groups stored, %d re-computed" % (len(stored), len(groups))
        for i, (want, got) in enumerate(zip(groups, stored), 1):
            for key in ("inspactors", "merchants"):
                if sorted(want[key]) != sorted(got[key]):
                    return False, "group %d: stored %s %s, re-computed %s" % (i, key, sorted(got[key]), sorted(want[key]))
            if want["leader"] != got["leader"]:
                return False, "group %d: stored leader %d, re-computed %d" % (i, got["leader"], want["leader"])
    return True, groups


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        proof = json.load(f)
    ok, result = verify(proof)
    if not ok:
        print("INCONSISTENT: " + result)
        return 1
    print("consistent: draw %s, %d groups re-computed from seed and pools" % (proof.get("hisId"), len(result)))
    for i, g in enumerate(result, 1):
        print("group %d: leader %d, inspectors %s, entities %s" % (i, g["leader"], g["inspactors"], g["merchants"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
