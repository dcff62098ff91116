// Helpers of the draw page's animation: the counts it runs with and the shape
// of one displayed group.

export function emptyGroup() {
  return { Leader: {}, Inspactors: [], Merchants: [] }
}

export function normalizeGroup(g) {
  g = g || {}
  return {
    Leader: g.Leader || {},
    Inspactors: g.Inspactors || [],
    Merchants: g.Merchants || []
  }
}

function whole(v) {
  const n = parseInt(v, 10)
  return isNaN(n) || n < 0 ? 0 : n
}

// G, K and M of the animation. The answer describes what was drawn, so its
// group list and per-group counts win over the (possibly unsaved) form; the
// form is the fallback when the answer lacks them.
export function drawCounts(result, cfg) {
  result = result || {}
  cfg = cfg || {}
  const groups = result.Groups || []
  return {
    G: groups.length,
    K: result.GpInspactorCount !== undefined ? whole(result.GpInspactorCount) : whole(cfg.INSPACTOR_COUNT),
    M: result.GpMerchantCount !== undefined ? whole(result.GpMerchantCount) : whole(cfg.MAERCHENT_COUNT)
  }
}
