#!/usr/bin/python3
"""Designs the filter-bank prototype windows and writes the window and DCT
tables of the fixed-point filter banks.

    /usr/bin/python3 tools/gen_cmfb_tables.py [--quick]
    /usr/bin/python3 tools/gen_cmfb_tables.py --explore EDGE WEIGHT FAR_DB [--free-tail]

Needs python3-numpy and python3-scipy; deterministic. Writes
common-flib/src/cmfb/zor_flib_cmfb_windows.cpp and
common-flib/src/cmfb/zor_flib_cmfb_dct_tables.h and prints the measured
quality of every prototype (stopband attenuation, reconstruction error of
analysis followed by synthesis in double precision).

--explore designs the perfect-reconstruction window with other stopband
weights and only prints its response, writing nothing: the stopband from
EDGE x pi/32, the band from pi/32 to EDGE weighted by WEIGHT in the
least-squares start, the minimax beyond 1.5 pi/32 asked to be FAR_DB lower;
--free-tail drops the table's five quoted tail words from the constraints.
The committed window is --explore 1.5 0.01 0.

Scaling: with a unit prototype p0 (sum p0^2 = 1/2, analysis filters
2 p0 cos(pi/M (k+1/2)(n-(L-1)/2) - t_k), synthesis with + t_k,
t_k = (-1)^k pi/4), the analysis window carries p0 / sqrt(M) and the
synthesis window p0 * sqrt(M), each multiplied by the constant that the
fixed-point arithmetic of its filter bank divides out. The peak of every
prototype is fixed by the table maxima below, so each design is constrained
to reach its peak at unit reconstruction gain.
"""
import os
import sys

import numpy as np
import scipy.optimize as so
import scipy.signal as ss

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUICK = '--quick' in sys.argv
EXPLORE = sys.argv[sys.argv.index('--explore') + 1:sys.argv.index('--explore') + 4] if '--explore' in sys.argv else None

# Fixed entries and maxima of the tables (table index: value).
NPR32_SYN_FIXED = {0: -6755, 1: 316856, 2: -8230, 3: 287616, 4: -9866}
NPR32_SYN_MAX = 869227879
NPR32_ANA_FIXED = {0: -3377, 1: -4115, 2: -4933, 3: -5841}
ANA_MAX = 434613920
PR32_SYN_FIXED = {0: 6, 1: 78, 2: 3, 3: 33, 4: -406}
# Lossy entries whose lossless (scaled) values are fixed: index: lossless value.
PR32_LOSSLESS_FIXED = {0: 0, 1: 1, 2: 0, 3: 0, 4: -3, 5: -16, 6: -10, 7: -39}
NPR32_LOSSLESS_FIXED = {0: -53, 1: 2475, 2: -64, 3: 2247, 4: -77}
PR32_SYN_MAX = 919434476
NPR64_LL_FIXED = {0: -38, 1: 1793, 2: -38, 3: 1709, 4: -43}
NPR64_LL_MAX = 4802396
LOSSLESS_SHIFT = 7  # lossless 32-band windows = lossy / 2^7, rounded


def rnd(x):
    """Round half away from zero."""
    return np.where(x >= 0, np.floor(x + 0.5), -np.floor(-x + 0.5)).astype(np.int64)


# ---------------------------------------------------------------- the banks
def dct4_matrix(n, scale):
    i = np.arange(n)
    return scale * np.cos(np.pi * np.outer(2 * i + 1, 2 * i + 1) / (4 * n))


def synthesis_map(nb):
    """For every synthesis table word (one period), its prototype tap and the
    factor by which the fixed-point synthesis scales a unit prototype tap:
    table word = tap value * factor."""
    length = 16 * nb
    half = nb // 2
    if nb == 32:
        c4 = dct4_matrix(32, 4.0)          # input << 4, transform / 4
        out_scale = 2.0 ** -32
    else:
        c4 = dct4_matrix(64, 1 / (4 * np.sqrt(2)))
        out_scale = 2.0 ** -20
    k = np.arange(nb)
    theta = (-1.0) ** k * np.pi / 4
    taps = np.zeros(length, dtype=np.int64)
    factor = np.zeros(length)
    for m in range(8):
        for off, t in ((0, 2 * m), (nb, 2 * m + 1)):
            for n in range(half):
                for pos, word in ((n, 2 * m * nb + off + 2 * n), (nb - 1 - n, 2 * m * nb + off + 2 * n + 1)):
                    tap = nb * t + pos
                    col = c4[n] - c4[nb - 1 - n] if t % 2 == 0 else c4[n] + c4[nb - 1 - n]
                    mod = col * out_scale
                    target = 2 * np.cos(np.pi / nb * (k + 0.5) * (tap - (length - 1) / 2) + theta)
                    ratio = target / mod
                    assert np.std(ratio) < 1e-9 * np.max(np.abs(ratio))
                    taps[word] = tap
                    factor[word] = np.mean(ratio)
    return taps, factor


def analysis_factor(nb):
    """Factor by which the fixed-point analysis scales a unit prototype tap
    at each history word (the tap is length-1-word, the prototype being
    read against the history, newest sample last)."""
    length = 16 * nb
    if nb == 32:
        c4, fold, post = dct4_matrix(32, 0.25), 16.0, 1.0
    else:
        c4, fold, post = dct4_matrix(64, 1 / (4 * np.sqrt(2))), 32.0, 2.0
    k = np.arange(nb)
    theta = (-1.0) ** k * np.pi / 4
    factor = np.zeros(length)
    for word in range(length):
        i = word % (2 * nb)
        fc = np.zeros(nb)
        if i < nb:
            fc[i] += 1
            fc[nb - 1 - i] -= 1
        else:
            fc[i - nb] -= 1
            fc[2 * nb - 1 - i] -= 1
        mod = post * (c4.T @ (fc / fold)) * 16 / 2.0 ** 32
        tap = length - 1 - word
        target = 2 * np.cos(np.pi / nb * (k + 0.5) * (tap - (length - 1) / 2) - theta)
        ratio = target / mod
        assert np.std(ratio) < 1e-9 * np.max(np.abs(ratio))
        factor[word] = np.mean(ratio)
    return factor


def banks(p, nb):
    length = len(p)
    k = np.arange(nb)[:, None]
    n = np.arange(length)[None, :]
    theta = ((-1.0) ** np.arange(nb) * np.pi / 4)[:, None]
    arg = np.pi / nb * (k + 0.5) * (n - (length - 1) / 2)
    return 2 * p * np.cos(arg - theta), 2 * p * np.cos(arg + theta)


def reconstruction_db(pa, ps, nb, signal):
    """Analysis with prototype pa, synthesis with ps, in double precision:
    error power after the bank delay relative to the signal power."""
    h, f = banks(pa, nb)
    _, f = banks(ps, nb)
    y = np.zeros(len(signal) + 2 * len(pa))
    for k in range(nb):
        v = ss.fftconvolve(signal, h[k])
        u = np.zeros_like(v)
        u[::nb] = v[::nb]
        yk = ss.fftconvolve(u, f[k])
        y[:len(yk)] += yk
    delay = len(pa) - 1
    e = y[delay:delay + len(signal)] - signal
    sl = slice(2 * len(pa), len(signal) - 2 * len(pa))
    return 10 * np.log10(np.mean(e[sl] ** 2) / np.mean(signal[sl] ** 2))


def test_signals(nb, seed=1):
    rng = np.random.default_rng(seed)
    count = nb * 600
    noise = rng.standard_normal(count)
    t = np.arange(count)
    tones = sum(np.sin(2 * np.pi * f * t + ph) for f, ph in ((0.0101, 0.3), (0.0737, 1.1), (0.2213, 2.0), (0.4119, 0.7)))
    return noise, tones


def stopband_db(p, edge):
    nfft = 1 << 16
    amp = np.abs(np.fft.rfft(p, nfft))
    w = np.linspace(0, np.pi, len(amp))
    return 20 * np.log10(np.max(amp[w >= edge]) / amp[0])


# ------------------------------------------------------ non-perfect (Kaiser)
def kaiser_proto(wc, beta, length):
    t = np.arange(length) - (length - 1) / 2
    p = np.sinc(t * wc / np.pi) * np.kaiser(length, beta)
    return p / np.sqrt(2 * np.sum(p * p))


def nyquist_error(p, nb):
    r = np.correlate(p, p, 'full')
    c = len(p) - 1
    lags = np.arange(c % (2 * nb), len(r), 2 * nb)
    j = (lags - c) // (2 * nb)
    return np.max(np.abs(r[lags][j != 0])) / r[lags][j == 0][0]


def design_kaiser(nb, peak):
    """Kaiser-windowed sinc whose cutoff minimises the deviation from power
    complementarity, with the window shape chosen so that the unit
    prototype's peak is `peak`."""
    length = 16 * nb

    def beta_for(wc):
        return so.brentq(lambda b: kaiser_proto(wc, b, length).max() - peak, 2, 25, xtol=1e-13)

    def cost(x):
        wc = x * np.pi / (2 * nb)
        try:
            return nyquist_error(kaiser_proto(wc, beta_for(wc), length), nb)
        except ValueError:
            return 1.0

    r = so.minimize_scalar(cost, bounds=(1.05, 1.3), method='bounded', options={'xatol': 1e-12})
    wc = r.x * np.pi / (2 * nb)
    beta = beta_for(wc)
    return kaiser_proto(wc, beta, length), r.x, beta


# ------------------------------------------- perfect reconstruction (32 bands)
def design_pr(peak, start, stop_edge, transition_weight, fixed_taps):
    """Symmetric 512-tap prototype whose 16 independent polyphase pairs are
    power complementary (the perfect-reconstruction conditions of the
    cosine-modulated bank), peak fixed. A least-squares stopband design
    imposes the pair conditions with a weight raised step by step, then a
    minimax refinement lowers the largest sidelobe beyond the adjacent band
    while holding the conditions, and the taps behind the table's fixed
    words (`fixed_taps`: tap -> unit value), as equality constraints."""
    nb, m = 32, 8
    length, half = 16 * nb, 8 * nb
    ws = np.linspace(np.pi / nb, np.pi, 4000)
    cs = 2 * np.cos(np.outer(ws, np.arange(half) - (length - 1) / 2))
    wt = np.where(ws >= stop_edge, 1.0, transition_weight)
    ki, jj = np.arange(nb // 2), np.arange(m)
    ia = 2 * nb * jj[None, :] + ki[:, None]
    ib = ia + nb

    def full(a):
        return np.concatenate([a, a[::-1]])

    def pair_res(p):
        a, b = p[ia], p[ib]
        return np.concatenate([np.sum(a[:, :m - d] * a[:, d:] + b[:, :m - d] * b[:, d:], axis=1)
                               - (1 / (2 * nb) if d == 0 else 0) for d in range(m)])

    def pair_jac(p):
        a, b = p[ia], p[ib]
        rows = []
        for d in range(m):
            jd = np.zeros((nb // 2, length))
            for k in range(nb // 2):
                for j in range(m - d):
                    jd[k, ia[k, j]] += a[k, j + d]
                    jd[k, ia[k, j + d]] += a[k, j]
                    jd[k, ib[k, j]] += b[k, j + d]
                    jd[k, ib[k, j + d]] += b[k, j]
            rows.append(jd)
        jp = np.vstack(rows)
        return jp[:, :half] + jp[:, half:][:, ::-1]

    a = start[:half].copy()
    peak_w = 1e6
    for lam in (1e3, 1e4, 1e5, 1e6, 1e7):
        def res(x):
            return np.concatenate([lam * pair_res(full(x)), wt * (cs @ x), [peak_w * (x[half - 1] - peak)]])

        def jac(x):
            e = np.zeros((1, half))
            e[0, half - 1] = peak_w
            return np.vstack([lam * pair_jac(full(x)), wt[:, None] * cs, e])

        a = so.least_squares(res, a, jac=jac, method='lm', xtol=1e-15, ftol=1e-15, gtol=1e-15,
                             max_nfev=200 if QUICK else 2000).x
    if QUICK:
        p = full(a)
        return p, np.max(np.abs(pair_res(p)))

    # Minimax refinement beyond the adjacent band: minimise the largest
    # stopband magnitude t subject to |P(w)| <= t, the pair conditions and
    # the peak, in passes (each pass restarts the quasi-Newton model).
    ws2 = np.linspace(stop_edge, np.pi, 1500)
    cs2 = 2 * np.cos(np.outer(ws2, np.arange(half) - (length - 1) / 2))
    if PR_FAR_DB:
        cs2 = cs2 * np.where(ws2 >= 1.5 * np.pi / 32, 10 ** (PR_FAR_DB / 20), 1.0)[:, None]
    for passes in PR_MINIMAX_PASSES:
        scale = 1.0 / np.abs(cs2 @ a).max()
        x0 = np.concatenate([a, [1.0]])

        def ineq(x):
            v = scale * (cs2 @ x[:-1])
            return np.concatenate([x[-1] - v, x[-1] + v])

        def ineq_jac(x):
            j = scale * cs2
            one = np.ones((len(ws2), 1))
            return np.vstack([np.hstack([-j, one]), np.hstack([j, one])])

        taps = sorted(fixed_taps)

        def eq(x):
            return np.concatenate([1e3 * pair_res(full(x[:-1])), [1e3 * (x[half - 1] - peak)],
                                   [1e3 * (x[t] - fixed_taps[t]) for t in taps]])

        def eq_jac(x):
            e = np.zeros((1 + len(taps), half))
            e[0, half - 1] = 1e3
            for row, t in enumerate(taps):
                e[1 + row, t] = 1e3
            return np.hstack([np.vstack([1e3 * pair_jac(full(x[:-1])), e]),
                              np.zeros((m * nb // 2 + 1 + len(taps), 1))])

        r = so.minimize(lambda x: x[-1], x0, jac=lambda x: np.concatenate([np.zeros(half), [1.0]]), method='SLSQP',
                        constraints=[{'type': 'ineq', 'fun': ineq, 'jac': ineq_jac},
                                     {'type': 'eq', 'fun': eq, 'jac': eq_jac}],
                        options={'maxiter': passes, 'ftol': 1e-12})
        a = r.x[:-1]
    p = full(a)
    return p, np.max(np.abs(pair_res(p)))


# ------------------------------------------------------------ table building
def force_peak(table, peak):
    """Sets the largest-magnitude words to +-peak exactly."""
    mags = np.abs(table)
    top = mags.max()
    idx = np.where(mags >= top - 2)[0]
    out = table.copy()
    out[idx] = np.sign(table[idx]) * peak
    assert np.max(np.abs(np.delete(out, idx))) < peak
    return out


def check_accumulation(table, nb):
    """Sum over the 8 taps of every phase of |w| below 2^32 (analysis) keeps
    the 64-bit window sums of 32-bit samples from overflowing."""
    assert np.max(np.sum(np.abs(table.reshape(8, 2 * nb)), axis=0)) < 2 ** 32


def fix_lossless(table, fixed):
    """Moves lossy words minimally so that their lossless value is the fixed one."""
    out = table.copy()
    for i, v in fixed.items():
        if rnd(np.array([out[i] / 2.0 ** LOSSLESS_SHIFT]))[0] != v:
            lo, hi = v * 128 - 63, v * 128 + 63
            out[i] = min(max(out[i], lo), hi)
    return out


def synthesis_table(p_unit, nb, fixed, peak):
    taps, factor = synthesis_map(nb)
    t = rnd(np.sqrt(nb) * p_unit[taps] * factor)
    t = force_peak(t, peak)
    for i, v in fixed.items():
        t[i] = v
    return t


def analysis_table(p_unit, nb, fixed, peak):
    length = 16 * nb
    factor = analysis_factor(nb)
    words = np.arange(length)
    v = p_unit[length - 1 - words] / np.sqrt(nb) * factor
    t = force_peak(rnd(v * (peak / np.abs(v).max())), peak)
    for i, v in fixed.items():
        t[i] = v
    return t


def lossless_of(lossy):
    return rnd(lossy / 2.0 ** LOSSLESS_SHIFT)


def unit_from_synthesis(table, nb):
    """The unit prototype a synthesis table carries (for measurement)."""
    taps, factor = synthesis_map(nb)
    p = np.zeros(16 * nb)
    p[taps] = table / factor / np.sqrt(nb)
    return p


def unit_from_analysis(table, nb):
    length = 16 * nb
    factor = analysis_factor(nb)
    p = np.zeros(length)
    p[length - 1 - np.arange(length)] = table / factor * np.sqrt(nb)
    return p


def peak_of_synthesis(maximum, nb, lossless=False):
    _, factor = synthesis_map(nb)
    return maximum / np.abs(factor).max() / np.sqrt(nb)


# --------------------------------------------------------------- DCT tables
def lossy_multipliers():
    """Natural-order multipliers of the 32- and 64-point DCT-IV (value with
    its implied shift q, documented beside the tables)."""
    def s_part(n, g, q_of):
        return [int(np.floor(2.0 ** q_of(k) * g / (2 * np.cos((2 * k + 1) * np.pi / (4 * n))) + 0.5)) for k in range(n)]

    def c_part(n, q_of):
        return [int(np.floor(2.0 ** q_of(k) / (2 * np.cos((2 * k + 1) * np.pi / (2 * n))) + 0.5)) for k in range(n // 2)]

    q28 = lambda k: 28
    s16q = lambda k: 27 if k >= 14 else 28
    inv_sqrt2 = int(np.floor(2.0 ** 28 / np.sqrt(2) + 0.5))
    t = {}
    t['mtt432'] = [int(np.floor(2.0 ** 26 / (2 * np.cos((2 * k + 1) * np.pi / 128)))) for k in range(32)]
    t['mtt416'] = s_part(16, 1, s16q) + c_part(16, q28)
    t['mtt48'] = s_part(8, 1, q28) + c_part(8, q28)
    t['mtt44'] = s_part(4, 1, q28) + c_part(4, q28)
    t['mxx2'] = [inv_sqrt2, inv_sqrt2] + s_part(2, 1, q28)
    t['mtt464'] = s_part(64, 1 / (4 * np.sqrt(2)), q28)
    t['mtt432b'] = s_part(32, 1, lambda k: 26 if k >= 30 else 28) + c_part(32, lambda k: 27 if k >= 14 else 28)
    t['mtt416b'] = s_part(16, 1, s16q) + c_part(16, q28)
    t['mtt48b'] = s_part(8, 1, q28) + c_part(8, q28)
    t['mtt44b'] = s_part(4, 1, q28) + c_part(4, q28)
    t['mxx2b'] = [inv_sqrt2] + s_part(2, 1, q28)
    return t


def lossless_tables():
    def s_part(n, g, fix):
        v = [int(np.floor(2.0 ** 23 * g / (2 * np.cos((2 * k + 1) * np.pi / (4 * n))) + 0.5)) for k in range(n)]
        for k, d in fix.items():
            v[k] += d
        return v

    def c_part(n, fix):
        v = [int(np.floor(2.0 ** 23 / (2 * np.cos((2 * k + 1) * np.pi / (2 * n))) + 0.5)) for k in range(n // 2)]
        for k, d in fix.items():
            v[k] += d
        return v

    def stored(s):
        """S part in groups of 16: k = 8g..8g+7, then N-8-8g + (j XOR 1)."""
        n = len(s)
        out = [0] * n
        for g in range(n // 16):
            for j in range(8):
                out[16 * g + j] = s[8 * g + j]
                out[16 * g + 8 + j] = s[n - 8 - 8 * g + (j ^ 1)]
        return out

    r = np.arange(8)
    t4 = rnd(2.0 ** 23 * np.cos(np.outer(2 * r + 1, 2 * r + 1) * np.pi / 32))
    t2 = rnd(2.0 ** 23 * np.cos(np.outer(2 * r + 1, r) * np.pi / 16))
    s16 = s_part(16, 1, {11: 1, 12: 1, 13: 2, 14: 1})
    c16 = c_part(16, {5: 1})
    t = {
        'dct_t4_asm': [int(x) for x in t4.ravel()],
        'dct_t2_asm': [int(x) for x in t2.ravel()],
        'tt432_coefficients': stored(s_part(32, 0.25, {30: 1, 31: 1})),
        'tt416_coefficients': stored(s16) + c16,
        'tt464b_coefficients': stored(s_part(64, 1 / (4 * np.sqrt(2)), {61: -1, 62: -1, 63: -2})),
        'tt432b_coefficients': stored(s_part(32, 1, {21: 1, 22: -1, 23: 1, 25: -1, 27: 1, 28: -1, 29: -1, 30: 3, 31: 3}))
        + c_part(32, {11: 1, 12: 1, 13: 2, 14: 1}),
        'tt416b_coefficients': stored(s16) + c16,
    }
    return t


# ------------------------------------------------------------------- output
def c_array(name, values, per_line=8, static=False, qualifier='const zorInt32'):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join('%d' % v for v in values[i:i + per_line]) + ',')
    return '%s %s[%d] = {\n%s\n};\n' % (qualifier, name, len(values), '\n'.join(lines))


def main():
    rng_note = []
    # Non-perfect 32 and 64 bands.
    npr32_peak = peak_of_synthesis(NPR32_SYN_MAX, 32)
    p_npr32, wc32, beta32 = design_kaiser(32, npr32_peak)
    npr64_peak = peak_of_synthesis(NPR64_LL_MAX, 64)
    p_npr64, wc64, beta64 = design_kaiser(64, npr64_peak)
    # Perfect reconstruction, started from the non-perfect design.
    pr32_peak = peak_of_synthesis(PR32_SYN_MAX, 32)
    taps, factor = synthesis_map(32)
    pr_words = dict(PR32_SYN_FIXED)
    for i, v in PR32_LOSSLESS_FIXED.items():
        pr_words.setdefault(i, v << LOSSLESS_SHIFT)  # the middle of the lossless value's range
    fixed_taps = {int(taps[i]): v / (factor[i] * np.sqrt(32)) for i, v in pr_words.items()}
    if EXPLORE and '--free-tail' in sys.argv:
        fixed_taps = {}
    p_pr32, pair_err = design_pr(pr32_peak, p_npr32, PR_STOP_EDGE * np.pi / 32, PR_TRANSITION_WEIGHT, fixed_taps)
    if EXPLORE:
        print('perfect 32 with stopband from %s x pi/32, weight %s, far band %s dB%s: pairs to %.1e, '
              'from pi/32 %.1f dB, beyond 3pi/64 %.1f dB' % (
                  EXPLORE[0], EXPLORE[1], EXPLORE[2], ', tail words free' if not fixed_taps else '', pair_err,
                  -stopband_db(p_pr32, np.pi / 32), -stopband_db(p_pr32, 3 * np.pi / 64)))
        return

    syn_npr32 = synthesis_table(p_npr32, 32, NPR32_SYN_FIXED, NPR32_SYN_MAX)
    ana32 = analysis_table(p_npr32, 32, NPR32_ANA_FIXED, ANA_MAX)
    syn_pr32 = fix_lossless(synthesis_table(p_pr32, 32, PR32_SYN_FIXED, PR32_SYN_MAX), PR32_LOSSLESS_FIXED)
    ll_npr32 = lossless_of(syn_npr32)
    ll_pr32 = lossless_of(syn_pr32)
    ll_npr64 = synthesis_table(p_npr64, 64, NPR64_LL_FIXED, NPR64_LL_MAX)
    ana64 = analysis_table(p_npr64, 64, {}, ANA_MAX)

    for i, v in NPR32_LOSSLESS_FIXED.items():
        assert ll_npr32[i] == v, (i, ll_npr32[i], v)
    for i, v in PR32_LOSSLESS_FIXED.items():
        assert ll_pr32[i] == v, (i, ll_pr32[i], v)
    assert np.abs(ll_npr32).max() == rnd(np.array([NPR32_SYN_MAX / 128.0]))[0]
    assert np.abs(ll_pr32).max() == rnd(np.array([PR32_SYN_MAX / 128.0]))[0]
    # 64-bit accumulation bound of the lossy synthesis: per phase sum |W| < 2^31.
    for t in (syn_npr32, syn_pr32):
        assert np.max(np.sum(np.abs(t.reshape(8, 64)), axis=0)) < 2 ** 31
    check_accumulation(ana32, 32)
    check_accumulation(ana64, 64)

    # Quality, measured on the tables as written.
    report = []
    noise32, tones32 = test_signals(32)
    noise64, tones64 = test_signals(64)
    u_syn_npr = unit_from_synthesis(syn_npr32, 32)
    u_ana = unit_from_analysis(ana32, 32)
    u_syn_pr = unit_from_synthesis(syn_pr32, 32)
    u_ll64 = unit_from_synthesis(ll_npr64, 64)
    u_ana64 = unit_from_analysis(ana64, 64)
    report.append('non-perfect 32: Kaiser sinc, cutoff %.10f x pi/64, beta %.10f' % (wc32, beta32))
    report.append('  stopband from pi/32 %.1f dB, beyond the adjacent band (3pi/64) %.1f dB'
                  % (-stopband_db(u_syn_npr, np.pi / 32), -stopband_db(u_syn_npr, 3 * np.pi / 64)))
    report.append('  analysis table -> synthesis table: noise %.1f dB, tones %.1f dB'
                  % (reconstruction_db(u_ana, u_syn_npr, 32, noise32), reconstruction_db(u_ana, u_syn_npr, 32, tones32)))
    report.append('perfect 32: power-complementary polyphase pairs to %.1e' % pair_err)
    report.append('  stopband from pi/32 %.1f dB, beyond the adjacent band (3pi/64) %.1f dB'
                  % (-stopband_db(u_syn_pr, np.pi / 32), -stopband_db(u_syn_pr, 3 * np.pi / 64)))
    report.append('  matching analysis -> synthesis table: noise %.1f dB, tones %.1f dB'
                  % (reconstruction_db(u_syn_pr, u_syn_pr, 32, noise32), reconstruction_db(u_syn_pr, u_syn_pr, 32, tones32)))
    report.append('non-perfect 64: Kaiser sinc, cutoff %.10f x pi/128, beta %.10f' % (wc64, beta64))
    report.append('  stopband from pi/64 %.1f dB, beyond the adjacent band (3pi/128) %.1f dB'
                  % (-stopband_db(u_ll64, np.pi / 64), -stopband_db(u_ll64, 3 * np.pi / 128)))
    g64 = np.max(np.abs(u_ana64)) / np.max(np.abs(unit_from_synthesis(ll_npr64, 64)))
    report.append('  analysis table level x%.6f of the unit prototype' % g64)
    report.append('  analysis -> lossless synthesis (level removed): noise %.1f dB, tones %.1f dB'
                  % (reconstruction_db(u_ana64 / g64, u_ll64, 64, noise64), reconstruction_db(u_ana64 / g64, u_ll64, 64, tones64)))
    print('\n'.join(report))

    head = '// Generated by tools/gen_cmfb_tables.py; do not edit.\n'
    body = [head, '#include "zor_flib_cmfb.h"\n\n']
    body.append('/* Measured quality of these windows (double precision):\n * ' + '\n * '.join(report) + '\n */\n\n')
    body.append('/* History order, oldest sample first. */\n')
    body.append(c_array('zor_flib_cmfb_i32_coeff_analysis_32_arm', ana32))
    body.append(c_array('zor_flib_cmfb_i32_coeff_analysis_64_arm', ana64))
    body.append('\n/* Synthesis order (pairs for outputs n and N-1-n), stored twice. */\n')
    for name, t in (('zor_flib_cmfb_i32_coeff_32_perfect_asm', syn_pr32), ('zor_flib_cmfb_i32_coeff_32_nperfect_asm', syn_npr32),
                    ('zor_flib_cmfb_i32_coeff_32_perfect_lossless', ll_pr32), ('zor_flib_cmfb_i32_coeff_32_nperfect_lossless', ll_npr32),
                    ('zor_flib_cmfb_i32_coeff_64_nperfect_lossless', ll_npr64)):
        body.append(c_array(name, np.concatenate([t, t])))
    with open(os.path.join(ROOT, 'common-flib/src/cmfb/zor_flib_cmfb_windows.cpp'), 'w') as f:
        f.write(''.join(body))

    lossy = lossy_multipliers()
    ll = lossless_tables()
    h = [head, '/* DCT-IV multiplier tables of the filter banks. */\n#ifndef ZOR_FLIB_CMFB_DCT_TABLES_H\n#define ZOR_FLIB_CMFB_DCT_TABLES_H\n\n#include "zor_types.h"\n\n']
    h.append('/* Lossy transforms, natural order: S_N (k = 0..N-1) then C_N (k = 0..N/2-1);\n'
             ' * shift 28 except S_16[14..15] (27), and in the 64-point transform S_32[30..31] (26)\n'
             ' * and C_32[14..15] (27). mxx2: 1/sqrt 2 (D4(1)), 1/sqrt 2 (C_2), S_2. */\n')
    for name, v in lossy.items():
        h.append(c_array('zor_flib_cmfb_i32_%s_coef' % name, v, qualifier='inline constexpr zorInt32'))
    h.append('\n/* Lossless transforms, Q23. 8x8 matrices row-major; S parts in groups of 16. */\n')
    for name, v in ll.items():
        h.append(c_array('zor_flib_cmfb_i32_%s' % name, v, qualifier='inline constexpr zorInt32'))
    h.append('\n#endif\n')
    with open(os.path.join(ROOT, 'common-flib/src/cmfb/zor_flib_cmfb_dct_tables.h'), 'w') as f:
        f.write(''.join(h))


PR_STOP_EDGE = float(EXPLORE[0]) if EXPLORE else 1.5  # x pi/32: beyond the adjacent band
PR_TRANSITION_WEIGHT = float(EXPLORE[1]) if EXPLORE else 0.01
PR_FAR_DB = float(EXPLORE[2]) if EXPLORE else 0.0
PR_MINIMAX_PASSES = (300,)

if __name__ == '__main__':
    main()
