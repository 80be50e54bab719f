#!/usr/bin/env python3
"""Draws the plots of a `pebbleshot balance` run and writes its page.

    scripts/balance_report.py DIR

reads DIR/balance.json and writes DIR/report.html with the plots beside it as PNG files
(win_rate.png, time_to_win.png, stars.png, losses.png), so the page opens from disk with no
network. Without matplotlib it writes the page with the tables only and exits with status 3.
"""
import html
import json
import os
import sys

PLOTS = [
    ("win_rate.png", "Win rate per level: the difficulty curve"),
    ("time_to_win.png", "Time to win per level (median, bar to the 90th percentile)"),
    ("stars.png", "Stars per won level"),
    ("losses.png", "Losses by cause"),
]
SKILL_COLOURS = {"sharp": "#2e86de", "average": "#f39c12", "careless": "#c0392b"}
CAUSES = [("bird", "#e17055"), ("hunter", "#0984e3"), ("dog", "#6c5ce7"), ("out_of_stones", "#636e72")]


def by_skill(report):
    out = {}
    for row in report["rows"]:
        out.setdefault(row["skill"], []).append(row)
    return out


def draw(report, folder):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    skills = by_skill(report)
    levels = sorted({r["level"] for r in report["rows"]})

    def figure():
        fig, ax = plt.subplots(figsize=(7, 3.6), dpi=80)
        ax.set_xticks(levels)
        ax.set_xlabel("level")
        ax.grid(axis="y", alpha=0.3)
        return fig, ax

    def save(fig, ax, name):
        title = dict(PLOTS)[name]
        if name in ("stars.png", "losses.png"):
            title += " (bars left to right: " + ", ".join(skills) + ")"
        ax.set_title(title, fontsize="medium")
        ax.legend(loc="best", fontsize="small")
        fig.tight_layout()
        fig.savefig(os.path.join(folder, name))
        plt.close(fig)

    fig, ax = figure()
    for skill, rows in skills.items():
        ax.plot([r["level"] for r in rows], [100 * r["win_rate"] for r in rows], marker="o",
                label=skill, color=SKILL_COLOURS.get(skill))
    ax.set_ylim(-5, 105)
    ax.set_ylabel("runs won (%)")
    save(fig, ax, "win_rate.png")

    fig, ax = figure()
    for skill, rows in skills.items():
        won = [r for r in rows if r["wins"] > 0]
        xs = [r["level"] for r in won]
        med = [r["median_win_s"] for r in won]
        up = [max(0.0, r["p90_win_s"] - r["median_win_s"]) for r in won]
        ax.errorbar(xs, med, yerr=[[0] * len(up), up], marker="o", capsize=3, label=skill,
                    color=SKILL_COLOURS.get(skill))
    ax.set_ylabel("seconds of play")
    save(fig, ax, "time_to_win.png")

    fig, ax = figure()
    width = 0.8 / max(1, len(skills))
    for i, (skill, rows) in enumerate(skills.items()):
        ax.bar([r["level"] - 0.4 + width * (i + 0.5) for r in rows], [r["stars"] for r in rows], width,
               label=skill, color=SKILL_COLOURS.get(skill))
    ax.set_ylim(0, 3.2)
    ax.set_ylabel("stars (mean of won runs)")
    save(fig, ax, "stars.png")

    fig, ax = figure()
    for i, (skill, rows) in enumerate(skills.items()):
        xs = [r["level"] - 0.4 + width * (i + 0.5) for r in rows]
        bottom = [0.0] * len(rows)
        for cause, colour in CAUSES:
            share = [100 * r["losses"][cause] / max(1, r["runs"]) for r in rows]
            ax.bar(xs, share, width, bottom=bottom, color=colour, edgecolor="white", linewidth=0.5,
                   label=cause.replace("_", " ") if i == 0 else None)
            bottom = [b + s for b, s in zip(bottom, share)]
    ax.set_ylabel("runs lost (%)")
    ax.set_ylim(0, 105)
    save(fig, ax, "losses.png")


def page(report, plotted, note):
    e = html.escape
    rows = "".join(
        "<tr>" + "".join(f"<td>{e(str(v))}</td>" for v in (
            r["level"], r["scene"], r["skill"], r["runs"], f"{100 * r['win_rate']:.0f} %",
            ", ".join(f"{k.replace('_', ' ')} {v}" for k, v in r["losses"].items() if v) or "none",
            r["crashed"] + r["hung"], r["median_win_s"], r["p90_win_s"], r["shots"], r["headshots"],
            r["stars"], r["coins"],
            ", ".join(f"{k} {100 * v:.0f} %" for k, v in r["attackers_flew"].items()) or "none")) + "</tr>"
        for r in report["rows"])
    failures = "".join(
        f"<li><b>{e(f['kind'])}</b> in {e(f['scene'])} ({e(f['skill'])}, run {f['run']}, seed {f['seed']}): "
        f"{e(f['what'])}<br><code>{e(f['command'])}</code></li>" for f in report["failures"])
    plots = "".join(f"<figure><img src='{name}' alt='{e(title)}'><figcaption>{e(title)}</figcaption></figure>"
                    for name, title in PLOTS) if plotted else ""
    first, last = report["levels"]
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Pebbleshot balance, levels {first}-{last}</title>
<style>
body {{ font-family: sans-serif; margin: 2em; color: #2d3436; }}
figure {{ display: inline-block; margin: 0 1em 1em 0; }}
table {{ border-collapse: collapse; font-size: 0.9em; }}
td, th {{ border: 1px solid #dfe6e9; padding: 0.2em 0.5em; text-align: left; }}
th {{ background: #f5f6fa; }}
code {{ font-size: 0.85em; }}
</style></head><body>
<h1>Balance: levels {first}-{last}, {report['runs']} runs per level and skill</h1>
{f'<p><b>{e(note)}</b></p>' if note else ''}
{plots}
<h2>Figures</h2>
<table><tr><th>level</th><th>scene</th><th>skill</th><th>runs</th><th>won</th><th>losses</th>
<th>crashed or hung</th><th>median win (s)</th><th>90th pct (s)</th><th>shots</th><th>headshots</th>
<th>stars</th><th>coins</th><th>attackers that set off</th></tr>
{rows}</table>
<h2>Runs that crashed or hung: {len(report['failures'])}</h2>
<ul>{failures}</ul>
</body></html>
"""


def main():
    if len(sys.argv) != 2:
        print("usage: scripts/balance_report.py DIR", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    with open(os.path.join(folder, "balance.json"), encoding="utf-8") as f:
        report = json.load(f)
    status, note = 0, ""
    try:
        draw(report, folder)
        plotted = True
    except ImportError:
        plotted, status = False, 3
        note = "Plots skipped: matplotlib is missing (scripts/setup installs python3-matplotlib)."
    with open(os.path.join(folder, "report.html"), "w", encoding="utf-8") as f:
        f.write(page(report, plotted, note))
    return status


if __name__ == "__main__":
    sys.exit(main())
