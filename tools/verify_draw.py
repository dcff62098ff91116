#!/usr/bin/env python3
"""Re-computes a Lotvane draw from its proof file, without the program.

    python3 tools/verify_draw.py [--expect HASH] draw-12-proof.json

The proof file is what "/proofHis?id=N" downloads. The check follows
docs/draw-proof.md: every record's body matches its SHA-256 and names the
record before it (`prev`, against the file's "chain" of hashes up to the
newest record), the pools match their fingerprints, the groups re-computed
from the seed and the pools (recusals included) equal the groups in the
record and the groups stored. With --expect, a hash kept from earlier (a
document, a print, 数据维护's 导出) must be one of the chain's.
Prints the newest record's hash and the draw's. Exit status 0 when everything
agrees, 1 with the first difference, 2 for a file that is not a well-formed
proof file (with what is wrong) or a wrong command line.
Python standard library only.
"""
import hashlib
import hmac
import json
import re
import sys
import zlib

COUNTS, RATIO = 1, 2  # the constructions: by counts, by ratio per credit-risk class
CLASSES = ("A", "B", "C", "D", "")  # in the order they are drawn; "" is 未分类
CLASS_POOLS = tuple("merchants_" + (c or "none") for c in CLASSES)
POOL_KINDS = {COUNTS: ("leaders", "workers", "merchants"), RATIO: ("leaders", "workers") + CLASS_POOLS}
RECUSAL_POOLS = {"leader": "leaders", "inspector": "workers", "merchant": "merchants"}
HEX = set("0123456789abcdef")
RATIO_TEXT = re.compile(r"^[0-9]{1,3}(\.[0-9])?$")


class Malformed(Exception):
    """The file is not a proof file this tool can read; the text says why."""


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


def construct_by_ratio(counts, draws, stream, leaders, workers, classes):
    """Construction 2: each class's picks in class order, dealt over the
    groups in turn, then each group's leader and inspectors."""
    groups = [{"leader": 0, "inspactors": [], "merchants": []} for _ in range(counts["G"])]
    i = 0
    for pool, n in zip(classes, draws):
        for _ in range(n):
            groups[i % counts["G"]]["merchants"].append(pool.pick(stream))
            i += 1
    for g in groups:
        g["leader"] = leaders.pick(stream)
        for _ in range(counts["K"]):
            g["inspactors"].append(workers.pick(stream))
    return groups


def ratio_tenths(text):
    """A ratio as the record writes it ("3", "2.5") in tenths of a percent, or None."""
    if not isinstance(text, str) or not RATIO_TEXT.match(text):
        return None
    tenths = int(round(float(text) * 10))
    return tenths if tenths <= 1000 else None


def class_draw(pool, tenths):
    """ceil(pool * ratio) when the ratio is above 0, never more than the pool."""
    if pool <= 0 or tenths <= 0:
        return 0
    return min(pool, (pool * tenths + 999) // 1000)


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def is_hash(v):
    return isinstance(v, str) and len(v) == 64 and set(v) <= HEX


def need(cond, what):
    if not cond:
        raise Malformed(what)


def check_groups(groups, counts, where, sizes=None):
    """Groups of the form {leader, inspactors, merchants}; with `counts`, as
    many as they say (the stored groups are compared, not refused), each with
    counts["M"] entities or, by ratio, as many as `sizes` says."""
    need(isinstance(groups, list), "%s: no groups" % where)
    if counts:
        need(len(groups) == counts["G"], "%s: %d groups, the counts say %d" % (where, len(groups), counts["G"]))
    for i, g in enumerate(groups, 1):
        need(isinstance(g, dict) and is_int(g.get("leader")), "%s: group %d has no leader" % (where, i))
        entities = counts and (sizes[i - 1] if sizes else counts["M"])
        for key, n in (("inspactors", counts and counts["K"]), ("merchants", entities)):
            ids = g.get(key)
            need(isinstance(ids, list) and all(is_int(x) for x in ids), "%s: group %d has no %s" % (where, i, key))
            if counts:
                need(len(ids) == n, "%s: group %d has %d %s, the counts say %d" % (where, i, len(ids), key, n))


def read_file(proof):
    """The draw's record and its recusals (parsed), checked for form; raises
    Malformed with the first fault."""
    need(isinstance(proof, dict), "not a proof file")
    records = proof.get("records")
    need(isinstance(records, list) and records, "no records")
    bodies = []
    for r in records:
        need(isinstance(r, dict) and is_int(r.get("seq")) and isinstance(r.get("body"), str)
             and isinstance(r.get("hash"), str), "a record without seq, body or hash")
        try:
            body = json.loads(r["body"])
        except ValueError:
            body = None
        need(isinstance(body, dict), "record %d: the body is not a JSON object" % r["seq"])
        need(isinstance(body.get("prev"), str), "record %d: no prev" % r["seq"])
        bodies.append(body)
    draws = [b for b in bodies if b.get("type") == "draw"]
    need(len(draws) == 1, "%d draw records (one expected)" % len(draws))
    need(bodies[0].get("type") == "draw", "the first record is not the draw's")
    draw = bodies[0]
    seed = draw.get("seed")
    need(isinstance(seed, str) and len(seed) == 64 and set(seed) <= HEX, "the seed is not 64 hex digits")
    construction = draw.get("construction")
    need(isinstance(construction, int) and construction in POOL_KINDS, "unknown construction %r" % construction)
    counts = draw.get("counts")
    need(isinstance(counts, dict) and all(is_int(counts.get(k)) and counts[k] >= 0
                                          for k in ("GKM" if construction == COUNTS else "GK")),
         "the counts are not whole numbers")
    need(counts["G"] >= 1, "fewer than one group")
    sizes = None
    if construction == RATIO:
        classes = draw.get("classes")
        need(isinstance(classes, list) and len(classes) == len(CLASSES), "no classes")
        for want, c in zip(CLASSES, classes):
            need(isinstance(c, dict) and c.get("class") == want and is_int(c.get("pool")) and is_int(c.get("draw"))
                 and c["draw"] >= 0 and ratio_tenths(c.get("ratio")) is not None,
                 "class %r: no pool, ratio or draw" % (want or "none"))
        total = sum(c["draw"] for c in classes)
        sizes = [total // counts["G"] + (1 if i < total % counts["G"] else 0) for i in range(counts["G"])]
    check_groups(draw.get("groups"), counts, "the draw's record", sizes)
    need("groups" in proof, "no stored groups")
    check_groups(proof["groups"], None, "the stored groups")
    pools = proof.get("pools")
    need(isinstance(pools, dict) and isinstance(draw.get("pools"), dict), "no pools")
    for kind in POOL_KINDS[construction]:
        p, stated = pools.get(kind), draw["pools"].get(kind)
        need(isinstance(p, dict) and isinstance(stated, dict), "no %s pool" % kind)
        need(is_int(p.get("count")) and p.get("count") == stated.get("count"),
             "pool %s: the file's count %r and the record's %r disagree" % (kind, p.get("count"), stated.get("count")))
        need(isinstance(p.get("zlib"), str), "pool %s: no data" % kind)
    for b in bodies[1:]:
        need(b.get("type") == "recusal", "an unknown record type %r" % b.get("type"))
        need(isinstance(b.get("kind"), str) and b.get("kind") in RECUSAL_POOLS,
             "a recusal of unknown kind %r" % b.get("kind"))
        need(is_int(b.get("group")) and 0 <= b["group"] < counts["G"],
             "a recusal names group %r, the draw has %d" % (b.get("group"), counts["G"]))
        need(is_int(b.get("memberId")) and is_int(b.get("replacement")), "a recusal without its members")
        need(isinstance(b.get("skipped"), list) and all(is_int(x) for x in b["skipped"]),
             "a recusal without its skipped picks")
    chain = proof.get("chain")
    if chain is not None:
        need(isinstance(chain, list) and chain and all(
            isinstance(c, dict) and is_int(c.get("seq")) and is_hash(c.get("hash")) for c in chain),
            "the chain is not a list of numbers and hashes")
    return draw, bodies


def check_chain(proof, expect):
    """The records' hashes and prev against the chain; (True, newest hash) or
    (False, the first difference)."""
    records, chain = proof["records"], proof.get("chain")
    for r in records:
        if hashlib.sha256(r["body"].encode("utf-8")).hexdigest() != r["hash"]:
            return False, "record %d: body does not match its hash" % r["seq"]
    if chain is None:
        if expect:
            raise Malformed("the file has no chain (made by an older release): --expect cannot be checked")
        return True, None
    for before, after in zip(chain, chain[1:]):
        if after["seq"] != before["seq"] + 1:
            return False, "the chain jumps from record %d to %d (records deleted)" % (before["seq"], after["seq"])
    by_seq = {c["seq"]: c["hash"] for c in chain}
    for r in records:
        if by_seq.get(r["seq"]) != r["hash"]:
            return False, "record %d: its hash is not the chain's" % r["seq"]
        prev = json.loads(r["body"])["prev"]
        want = "" if r["seq"] == 1 else by_seq.get(r["seq"] - 1)
        if want is None:
            return False, "record %d: the record before it is not in the chain" % r["seq"]
        if prev != want:
            return False, "record %d: prev is not the hash of record %d (the chain is broken)" % (r["seq"], r["seq"] - 1)
    if expect and expect not in by_seq.values():
        return False, ("the kept hash %s is not in the chain (that record or one after it was deleted or changed; "
                       "or the hash was kept after this file was made, up to record %d: download the proof file again)"
                       % (expect, chain[-1]["seq"]))
    return True, chain[-1]["hash"]


def verify(proof, expect=""):
    """Returns (True, groups) or (False, the first difference); raises
    Malformed for a file that is not a well-formed proof file."""
    draw, bodies = read_file(proof)
    ok, newest = check_chain(proof, expect)
    if not ok:
        return False, newest
    construction = draw["construction"]
    pools = {}
    for kind in POOL_KINDS[construction]:
        p = proof["pools"][kind]
        try:
            raw = zlib.decompress(bytes.fromhex(p["zlib"]))
        except (ValueError, zlib.error):
            return False, "pool %s: the data is damaged" % kind
        digest = hashlib.sha256(raw).hexdigest()
        if digest != p.get("sha256") or digest != draw["pools"][kind].get("sha256"):
            return False, "pool %s does not match its fingerprint" % kind
        try:
            ids = unpack_varints(raw)
        except ValueError as e:
            return False, "pool %s: %s" % (kind, e)
        if len(ids) != draw["pools"][kind]["count"]:
            return False, "pool %s holds %d ids, the record says %d" % (kind, len(ids), draw["pools"][kind]["count"])
        pools[kind] = Pool(ids)

    counts = draw["counts"]
    stream = Stream(bytes.fromhex(draw["seed"]))
    if pools["leaders"].left() < counts["G"] or pools["workers"].left() < counts["G"] * counts["K"]:
        return False, "pools too small for the counts"
    if construction == COUNTS:
        if pools["merchants"].left() < counts["G"] * counts["M"]:
            return False, "pools too small for the counts"
        groups = construct(counts, stream, pools["leaders"], pools["workers"], pools["merchants"])
    else:
        draws = []
        for kind, c in zip(CLASS_POOLS, draw["classes"]):
            if len(pools[kind].ids) != c["pool"]:
                return False, "pool %s holds %d ids, its class says %d" % (kind, len(pools[kind].ids), c["pool"])
            if class_draw(c["pool"], ratio_tenths(c["ratio"])) != c["draw"]:
                return False, "class %s: %d drawn, its ratio %s%% of %d gives %d" % (
                    c["class"] or "none", c["draw"], c["ratio"], c["pool"],
                    class_draw(c["pool"], ratio_tenths(c["ratio"])))
            draws.append(c["draw"])
        groups = construct_by_ratio(counts, draws, stream, pools["leaders"], pools["workers"],
                                    [pools[k] for k in CLASS_POOLS])
    if groups != draw["groups"]:
        return False, "the groups re-computed from the seed differ from the record"

    for r in bodies[1:]:
        kind = RECUSAL_POOLS[r["kind"]]
        if construction == RATIO and kind == "merchants":
            # The entity's own class pool: the one that handed it out.
            held = [k for k in CLASS_POOLS if r["memberId"] in pools[k].ids[:pools[k].taken]]
            if not held:
                return False, "recused entity %r was never drawn" % r["memberId"]
            kind = held[0]
            if r.get("pool", kind) != kind:
                return False, "recusal %r names pool %r, the entity came from %s" % (r["memberId"], r["pool"], kind)
        pool = pools[kind]
        if pool.left() < len(r["skipped"]) + 1:
            return False, "the replacement of recusal %r cannot be re-computed (pool used up)" % r["memberId"]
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

    stored = proof["groups"]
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
    args, expect = argv[1:], ""
    if len(args) == 3 and args[0] == "--expect":
        expect, args = args[1].strip().lower(), args[2:]
        if not is_hash(expect):
            print("MALFORMED: --expect needs a hash of 64 hex digits", file=sys.stderr)
            return 2
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        with open(args[0], encoding="utf-8") as f:
            proof = json.load(f)
        ok, result = verify(proof, expect)
    except (OSError, ValueError) as e:
        print("MALFORMED: cannot read %s: %s" % (args[0], e))
        return 2
    except Malformed as e:
        print("MALFORMED: %s" % e)
        return 2
    if not ok:
        print("INCONSISTENT: " + result)
        return 1
    draw_hash = proof["records"][0]["hash"]
    chain = proof.get("chain")
    print("consistent: draw %s, %d groups re-computed from seed and pools" % (proof.get("hisId"), len(result)))
    for i, g in enumerate(result, 1):
        print("group %d: leader %d, inspectors %s, entities %s" % (i, g["leader"], g["inspactors"], g["merchants"]))
    print("draw record %d: %s" % (proof["records"][0]["seq"], draw_hash))
    if chain:
        print("newest record %d: %s" % (chain[-1]["seq"], chain[-1]["hash"]))
    else:
        print("note: the file has no chain (made by an older release): the links between records were not checked")
    if expect:
        print("kept hash found in the chain: %s" % expect)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
