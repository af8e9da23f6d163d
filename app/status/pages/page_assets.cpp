/*
 * Holds the fixed parts that the pages share: the policy header's value, the stylesheet and the
 * icon, each a string literal handed out as a view. A call builds and copies nothing, and the
 * views stay valid for the whole run, because literals have static storage. The parts depend on
 * each other: the policy admits styles and images from the same origin only, so colours and layout
 * must come from the stylesheet's classes. Those class names are a contract with the code that
 * writes the markup: a state's class, a day's class and the two dates of the bar's scale are
 * matched here by name.
 */
#include "app/status/pages/page_assets.h"

namespace quellary::status {

// A constant, because it has no part that differs by page or request, such as a nonce or a hash. A
// page that starts to use a new kind of content, say a script, a web font or an image from another
// host, is stopped by the browser until a directive here admits it. Two adjacent literals make up
// the value: the space at the end of the first keeps the directives apart, and no line break may
// get in, since a header value is one line.
std::string_view contentSecurityPolicy()
{
    // default-src 'none' is the fallback for fetches that no other directive names, scripts, fonts
    // and connections among them. It does not reach base-uri, form-action or frame-ancestors, so
    // these are spelled out: no base element may redirect relative links, a form such as the
    // filters may be sent to the same origin only, and no page may be shown in a frame. style-src
    // 'self' without 'unsafe-inline' drops style attributes too, so the day bar has to colour its
    // days by class. img-src 'self' covers the logo as well as the icon.
    return "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; "
           "frame-ancestors 'none'";
}

// Colours are custom properties on :root, and the dark scheme gives them new values, so a rule
// that names a property instead of a colour follows both schemes. A new property needs a value in
// both blocks, or the dark scheme shows the light one. The order of rules matters: of two equally
// specific ones the later wins, and a media query adds no weight. So the blocks for narrow screens
// stand at the end. At 400 px both the 480 and the 560 px blocks apply: the day bar takes its 2px
// gap from the first and its 22px height from the second.
std::string_view stylesheet()
{
    // The raw literal ends at the first )css", so the rules can't contain that sequence, while
    // quotes need no escaping. Up to 480 px, .days i:nth-last-child(n+46) hides each day from the
    // 46th last back: of 90 the first 45 go and the last 45 stay. The .half date of the scale
    // counts the same 45, so both must change together. There svg.chart.narrow .axis keeps its
    // 16px although the later 560 px block says 26px, because its extra class outweighs the order.
    // The legends' left edge moves 1.8% a letter: 8.2%, 10%, up to 15.4%.
    return R"css(:root {
  color-scheme: light dark;
  --bg: #f4f6f9; --card: #ffffff; --text: #1b2230; --muted: #5d6778; --line: #dfe3ea;
  --up: #17803f; --slow: #8f5d00; --partial: #b54708; --down: #c62828; --maint: #3b57d6; --none: #677185;
  --d-full: #2fb465; --d-high: #8ccf5a; --d-mid: #e8c33a; --d-low: #f08c3a; --d-bad: #dc3b3b; --d-none: #d5dae2;
  --chart: #3b82f6; --grid: #e6e9ef; --chart1: #c2410c; --chart2: #7e22ce; --chart3: #0f766e;
}
p.overall.st-up, p.overall.st-slow, p.overall.st-partial, p.overall.st-down, p.overall.st-maint, p.overall.st-none { color: #fff; }
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #10141b; --card: #181e28; --text: #e6eaf1; --muted: #9aa4b5; --line: #2a3240;
    --up: #3ccf7a; --slow: #e2a93b; --partial: #f59a4a; --down: #f06262; --maint: #7c93ff; --none: #7d8799;
    --d-full: #34c270; --d-high: #8fd05f; --d-mid: #dcb738; --d-low: #e9843a; --d-bad: #e24c4c; --d-none: #3a4352;
    --chart: #60a5fa; --grid: #262e3b; --chart1: #fb923c; --chart2: #c084fc; --chart3: #2dd4bf;
  }
  /* The dark scheme's state colours are light: dark text reads better on them. */
  p.overall.st-up, p.overall.st-slow, p.overall.st-partial, p.overall.st-down, p.overall.st-maint, p.overall.st-none { color: #0d1117; }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body {
  margin: 0; background: var(--bg); color: var(--text);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
}
a { color: inherit; }
main { max-width: 1040px; margin: 0 auto; padding: 20px 16px 40px; }
nav.languages { display: flex; flex-wrap: wrap; justify-content: flex-end; gap: 2px 12px; margin: -8px 0 8px;
  font-size: .82rem; color: var(--muted); }
nav.languages a { color: var(--muted); text-decoration: none; }
nav.languages a:hover, nav.languages a:focus { color: var(--text); text-decoration: underline; }
nav.languages span { color: var(--text); font-weight: 700; }
/* Its margin below gives every page the overview's space between the heading and the first box. */
header.top { display: flex; flex-wrap: wrap; align-items: baseline; justify-content: space-between; gap: 4px 16px;
  margin-bottom: 16px; }
header.top h1 { font-size: 1.35rem; margin: 0; }
header.top h1 a { text-decoration: none; }
.updated { color: var(--muted); font-size: .85rem; }
p.overall {
  margin: 16px 0 8px; padding: 14px 18px; border-radius: 10px; font-size: 1.15rem; font-weight: 600;
  color: #fff; background: var(--up);
}
p.overall::before { content: ""; display: inline-block; width: .6em; height: .6em; border-radius: 50%;
  margin-right: .55em; background: currentColor; vertical-align: .08em; }
.overall.st-slow { background: var(--slow); }
.overall.st-partial { background: var(--partial); }
.overall.st-down { background: var(--down); }
.overall.st-maint { background: var(--maint); }
.overall.st-none { background: var(--none); }
h2 { font-size: 1rem; color: var(--muted); text-transform: uppercase; letter-spacing: .06em; margin: 28px 4px 8px; }
ul.servers { list-style: none; margin: 0; padding: 0; }
li.server, section.card {
  background: var(--card); border: 1px solid var(--line); border-radius: 10px; padding: 12px 16px;
  margin: 0 0 10px; overflow-wrap: anywhere; min-width: 0;
}
.row { display: flex; flex-wrap: wrap; align-items: baseline; gap: 2px 14px; }
.name { font-weight: 600; font-size: 1.05rem; flex: 1 1 220px; min-width: 0; }
.row .uptime { flex: 0 1 330px; margin: 0; }
.row .state { flex: 0 0 auto; min-width: 9.5em; text-align: right; }
.name a { text-decoration: none; }
.name a:hover, .name a:focus { text-decoration: underline; }
.host { display: block; font-weight: 400; font-size: .85rem; color: var(--muted); }
.state { font-weight: 700; white-space: nowrap; }
.state::before { content: ""; display: inline-block; width: .65em; height: .65em; border-radius: 50%;
  margin-right: .4em; background: currentColor; vertical-align: .05em; }
.st-up { color: var(--up); } .st-slow { color: var(--slow); } .st-partial { color: var(--partial); }
.st-down { color: var(--down); } .st-maint { color: var(--maint); } .st-none { color: var(--none); }
dl.facts { display: flex; flex-wrap: wrap; gap: 4px 18px; margin: 8px 0 0; font-size: .88rem; }
dl.facts div { min-width: 0; }
dl.facts dt { display: inline; color: var(--muted); }
dl.facts dt::after { content: ": "; }
dl.facts dd { display: inline; margin: 0; }
dl.facts.locations { margin-top: 4px; } dl.facts.locations div.silent dd { color: var(--muted); }
.unreachable { color: var(--muted); font-size: .85rem; }
.row .unreachable { flex: 1 1 100%; order: 3; text-align: right; min-width: 0; overflow-wrap: anywhere; }
dl.facts div.warning { flex-basis: 100%; } dl.facts div.warning dd { color: var(--slow); font-weight: 600; }
dl.uptime { display: grid; grid-template-columns: repeat(4, minmax(0, 1fr)); gap: 6px; margin: 10px 0 0; max-width: 420px; }
dl.uptime div { display: flex; flex-direction: column; }
dl.uptime dt { font-size: .75rem; color: var(--muted); }
dl.uptime dd { margin: 0; font-weight: 600; font-variant-numeric: tabular-nums; }
.days { display: flex; gap: 1px; height: 26px; margin: 10px 0 2px; }
.days i { flex: 1 1 0; min-width: 0; border-radius: 2px; background: var(--d-full); }
.days i:hover { opacity: .7; }
.days .hi { background: var(--d-high); } .days .mid { background: var(--d-mid); }
.days .low { background: var(--d-low); } .days .bad { background: var(--d-bad); }
.days .none { background: var(--d-none); }
.days-scale { display: flex; justify-content: space-between; font-size: .72rem; color: var(--muted); }
.days-scale .half { display: none; }
section.card h2 { margin: 0 0 8px; }
h2 a { text-decoration: none; }
form.filters { display: flex; flex-wrap: wrap; align-items: center; gap: 6px 14px; margin: 0 0 10px; font-size: .88rem; }
form.filters label { display: flex; align-items: center; gap: 6px; color: var(--muted); min-width: 0; }
form.filters select, form.filters input, form.filters button {
  font: inherit; color: var(--text); background: var(--card); border: 1px solid var(--line); border-radius: 6px;
  padding: 4px 8px; min-width: 0; max-width: 100%; }
form.filters input { width: 12em; }
form.filters button { cursor: pointer; font-weight: 600; }
p.shown { margin: 0 4px 8px; color: var(--muted); font-size: .88rem; }
nav.pages { display: flex; flex-wrap: wrap; gap: 4px; margin: 0 0 10px; font-size: .88rem; }
nav.pages a, nav.pages span { padding: 3px 10px; border-radius: 6px; border: 1px solid var(--line);
  background: var(--card); text-decoration: none; }
nav.pages .current { font-weight: 700; background: var(--text); color: var(--bg); border-color: var(--text); }
nav.pages .gap { border: 0; background: none; padding: 3px 2px; }
svg.chart { display: block; width: 100%; height: auto; }
svg.chart .grid { stroke: var(--grid); stroke-width: 1; }
svg.chart .axis { fill: var(--muted); font-size: 12px; font-family: system-ui, "DejaVu Sans", sans-serif; }
svg.chart .line { fill: none; stroke: var(--chart); stroke-width: 1.6; stroke-linejoin: round; }
svg.chart .line.c1 { stroke: var(--chart1); } svg.chart .line.c2 { stroke: var(--chart2); } svg.chart .line.c3 { stroke: var(--chart3); }
svg.chart .dot.c1 { fill: var(--chart1); } svg.chart .dot.c2 { fill: var(--chart2); } svg.chart .dot.c3 { fill: var(--chart3); }
svg.chart .dot { fill: var(--chart); }
svg.chart.narrow { display: none; }
.chart-frame { position: relative; }
/* The names of the lines over the wide chart's top, from where its plot starts (after labels of 4 to 8
   letters), a fifth of it apart. */
p.legends { position: absolute; top: 0; right: 0; left: 8.2%; margin: 0; font-size: 13px; line-height: 18px; font-weight: 600; }
.from5 p.legends { left: 10%; } .from6 p.legends { left: 11.8%; } .from7 p.legends { left: 13.6%; } .from8 p.legends { left: 15.4%; }
.chart-frame .legend { display: inline-block; min-width: 21%; padding-right: 8px; color: var(--chart); }
.chart-frame .legend.c1 { color: var(--chart1); } .chart-frame .legend.c2 { color: var(--chart2); } .chart-frame .legend.c3 { color: var(--chart3); }
.chart-frame p.empty { position: absolute; inset: 0; margin: 0; padding: 0 8px; display: flex; align-items: center;
  justify-content: center; text-align: center; color: var(--muted); }
table.incidents { width: 100%; border-collapse: collapse; font-size: .88rem; }
/* A heading is one or two short words: the card's breaking anywhere, which long host names need,
   would cut one in two ("Длительност" / "ь") where a column is narrow. */
table.incidents th { text-align: left; color: var(--muted); font-weight: 600; overflow-wrap: normal; }
table.incidents th, table.incidents td { padding: 6px 8px 6px 0; border-bottom: 1px solid var(--line); vertical-align: top; }
pre.log {
  margin: 0; padding: 10px 12px; border-radius: 6px; background: var(--bg); font-size: .82rem;
  white-space: pre-wrap; overflow-wrap: anywhere;
}
p.none { color: var(--muted); margin: 0; }
p.unavailable { color: var(--partial); font-weight: 600; font-size: .88rem; margin: 8px 0 0; }
footer { margin-top: 28px; color: var(--muted); font-size: .8rem; text-align: center; }
header.top h1 a { display: inline-flex; align-items: center; gap: 10px; }
img.logo { width: 32px; height: 32px; object-fit: contain; }
a.site { color: var(--muted); font-size: .9rem; text-decoration: none; overflow-wrap: anywhere; }
a.site:hover, a.site:focus { text-decoration: underline; }
section.notices ul { list-style: none; margin: 8px 0; padding: 0; }
section.notices li { background: var(--card); border: 1px solid var(--line); border-left: 4px solid var(--maint);
  border-radius: 8px; padding: 8px 12px; margin: 0 0 6px; white-space: pre-line; overflow-wrap: anywhere; }
section.notices li.maintenance { border-left-color: var(--slow); }
section.notices .about { font-weight: 600; }
section.notices .until { color: var(--muted); font-size: .85rem; }
/* Between a phone and a desktop the wide chart is drawn at half its size or less: larger letters,
   for which it leaves room. */
@media (max-width: 800px) { svg.chart .axis { font-size: 22px; } }
/* A phone shows the last 45 days, each wide enough to see and to touch, and the scale says from when. */
@media (max-width: 480px) {
  .days { gap: 2px; }
  .days i:nth-last-child(n+46) { display: none; }
  .days-scale .whole { display: none; }
  .days-scale .half { display: inline; }
  svg.chart.wide { display: none; }
  svg.chart.narrow { display: block; }
  svg.chart.narrow .axis { font-size: 16px; }
  svg.chart.narrow .line { stroke-width: 1.4; }
}
@media (max-width: 560px) {
  main { padding: 12px 10px 32px; }
  li.server, section.card { padding: 10px 12px; }
  .name { flex: 1 1 0; }
  .row .state { order: 1; min-width: 0; }
  p.overall { font-size: 1rem; padding: 12px 14px; }
  .row .uptime { order: 2; flex: 1 1 100%; margin-top: 6px; }
  svg.chart .axis { font-size: 26px; }
  svg.chart .line { stroke-width: 3; }
  p.legends { position: static; display: flex; flex-wrap: wrap; gap: 0 14px; margin: 0 0 4px; }
  .chart-frame .legend { min-width: 0; padding: 0; }
  /* The gap stays: without it, 90 days of one colour read as one strip. */
  .days { height: 22px; }
  .days i { border-radius: 1px; }
  table.incidents thead { display: none; }
  table.incidents tr { display: block; border-bottom: 1px solid var(--line); padding: 6px 0; }
  table.incidents td { display: block; border: 0; padding: 1px 0; }
  table.incidents td[data-label]::before { content: attr(data-label) ": "; color: var(--muted); }
}
)css";
}

// The icon has its colours written into it, because a browser loads it as a document of its own:
// neither the stylesheet's properties nor its dark scheme reach it. For the same reason it needs
// the xmlns attribute, without which a browser would take it for plain XML and draw no picture.
std::string_view faviconSvg()
{
    // The drawing is laid out on a 32 by 32 grid, whatever size it is shown at. The path starts at
    // 6,17, and its lower-case commands move from the last point: level to 11,17, up to 14,10,
    // down to 18,23, back to 21,17 and level to 26,17. So it begins and ends at the same height, 6
    // units from either side. The round caps add half the stroke's width, 1.5 units, at each end,
    // which that margin takes in.
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="7" fill="#1f9d55"/><path d="M6 17h5l3-7 4 13 3-6h5" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>
)svg";
}

} // namespace quellary::status
