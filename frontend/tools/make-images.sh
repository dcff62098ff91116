#!/usr/bin/env bash
# Draws Lotvane's pictures: the round logo, the background, the menu caption,
# the title underline, the favicon and the 13 introduction slides.
# Needs ImageMagick, fonts-noto-cjk and Debian's chromium (for the slides).
# Output goes to frontend/src/assets and frontend/static; it is committed, so
# the normal build does not run this script.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../src/assets"
mkdir -p "$out/about" "$here/../static"
font_bold=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
font_reg=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Round emblem: a blue disc with a white ring, a weather vane arrow and "L".
convert -size 360x360 xc:none \
  -fill '#1f6fd1' -draw 'circle 180,180 180,4' \
  -fill none -stroke white -strokewidth 10 -draw 'circle 180,180 180,32' \
  -stroke none -fill white -draw 'polygon 92,118 268,118 268,104 300,126 268,148 268,134 92,134' \
  -fill white -draw 'polygon 92,104 112,126 92,148' \
  -font "$font_bold" -pointsize 150 -gravity center -annotate +0+50 'L' \
  "$out/logo.png"

# Background: a calm blue diagonal gradient with soft light circles.
convert -size 2800x1870 -define gradient:angle=135 gradient:'#0b3d7a'-'#3a8fd9' \
  \( -size 2800x1870 xc:none -fill 'rgba(255,255,255,0.06)' \
     -draw 'circle 2300,300 2300,1000' -draw 'circle 400,1600 400,2100' \
     -draw 'circle 1500,900 1500,1200' \) -composite \
  -depth 8 -quality 95 "$out/bg.png"

# Menu caption strip, 174 x 18: 业务功能 and the English words.
convert -size 174x18 xc:none -fill '#1f4e8c' \
  -font "$font_bold" -pointsize 13 -gravity west -annotate +2+0 '业务功能' \
  -fill '#5b7fae' -font "$font_reg" -pointsize 11 -annotate +62+1 'Business function' \
  "$out/caption.png"

# Page-title underline: transparent, with a short blue bar at its foot.
convert -size 160x60 xc:none -fill '#1f6fd1' -draw 'rectangle 10,56 70,59' "$out/underline.png"

# Favicon from the emblem.
convert "$out/logo.png" -define icon:auto-resize=64,48,32,16 "$here/../static/favicon.ico"

# Introduction slides: HTML pages rendered by headless Chromium, then JPEG.
slide() { # number, kicker, title, english, body lines (| separated)
  local n="$1" kicker="$2" title="$3" en="$4" body="$5" items=""
  IFS='|' read -ra lines <<<"$body"
  for l in "${lines[@]}"; do items+="<li>$l</li>"; done
  cat >"$tmp/s$n.html" <<HTML
<!doctype html><html><head><meta charset="utf-8"><style>
html,body{margin:0;width:2560px;height:1440px;overflow:hidden}
body{font-family:"Noto Sans CJK SC",sans-serif;color:#fff;
 background:linear-gradient(135deg,#0b3d7a 0%,#1f6fd1 60%,#3a8fd9 100%)}
.band{position:absolute;left:0;top:0;width:28px;height:1440px;background:#ffb800}
.num{position:absolute;right:140px;top:90px;font-size:64px;opacity:.45}
.brand{position:absolute;left:160px;top:90px;font-size:54px;letter-spacing:6px;opacity:.85}
.kicker{position:absolute;left:160px;top:300px;font-size:56px;color:#ffd666}
h1{position:absolute;left:160px;top:380px;margin:0;font-size:150px;font-weight:700}
.en{position:absolute;left:166px;top:590px;font-size:60px;opacity:.8}
ul{position:absolute;left:160px;top:760px;margin:0;padding:0;list-style:none;font-size:64px;line-height:1.75}
li:before{content:"";display:inline-block;width:26px;height:26px;border-radius:50%;background:#ffd666;margin-right:40px;vertical-align:middle}
.foot{position:absolute;left:160px;bottom:80px;font-size:40px;opacity:.6}
</style></head><body><div class="band"></div>
<div class="brand">LOTVANE</div><div class="num">$n / 13</div>
<div class="kicker">$kicker</div><h1>$title</h1><div class="en">$en</div>
<ul>$items</ul><div class="foot">Lotvane · 双随机抽检 · the Lotvane project</div>
</body></html>
HTML
  local png="$tmp/s$n.png"
  /usr/bin/chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --no-first-run --disable-background-networking --user-data-dir="$tmp/profile" \
    --window-size=2560,1440 --screenshot="$png" "file://$tmp/s$n.html" >/dev/null 2>&1
  convert "$png" -resize '2560x1440!' -strip -quality 82 -sampling-factor 4:2:0 \
    "$out/about/0_$(printf %02d "$n").jpg"
}

slide 1 "系统介绍" "Lotvane" "Double-random spot checks, done on one desk" \
  "随机抽取执法人员|随机抽取被检市场主体|结果存档、成文、可打印"
slide 2 "两个名录" "执法人员与市场主体" "Two registers" \
  "执法人员库：姓名、证件编号、单位、组长标记|市场主体库：名称、信用代码、法人、地址|查询、分页、排序"
slide 3 "批量导入" "从 Excel 导入名录" "Import from .xlsx workbooks" \
  "按表头文字识别各列|同名同号的记录自动替换|导入后点“查询”即可看到"
slide 4 "手工维护" "新增 · 编辑 · 删除" "Keep the registers by hand" \
  "对话框内填写，必填项即时校验|提交前再次确认|支持勾选后批量删除"
slide 5 "抽检设置" "三个数字决定一次抽取" "Three settings shape a draw" \
  "分组数量|每组执法人员数（组长之外）|每组被抽检单位数"
slide 6 "一键抽取" "随机、不重复" "One button draws every group" \
  "每组一名组长带队|执法人员与单位随机抽取，互不重复|人数不足时给出明确提示"
slide 7 "公开透明" "抽取过程看得见" "The draw unfolds on screen" \
  "名单滚动，逐组揭晓|每组结束即显示抽中人员与单位|全部完成后提示“抽取完成”"
slide 8 "结果文档" "自动生成 Word 文档" "A .docx for every draw" \
  "列出各组组长、执法人员与被检单位|文末留有三处签字栏|保存在 doc 文件夹，按时间命名"
slide 9 "打印" "所见即所印" "Print what you see" \
  "抽取时间与各组名单|不含按钮等界面元素|历史记录同样可以打印"
slide 10 "历史记录" "每次抽取都有据可查" "Every draw is kept" \
  "按时间倒序列出|一键打开当时的结果文档|查看并打印当时的分组"
slide 11 "安全" "数据只留在本机" "Everything stays on this machine" \
  "服务只监听 127.0.0.1|数据库、文档、日志都在工作目录|管理员密码以摘要保存"
slide 12 "使用步骤" "四步完成一次抽检" "Four steps" \
  "导入或录入名录|设置分组与人数|一键抽取并打印|在历史记录中随时复查"
slide 13 "开始使用" "从左侧菜单选择功能" "Pick a function from the menu" \
  "抽检 · 执法人员库 · 市场主体库|历史记录查询 · 密码设置|Lotvane — the Lotvane project"
ls -l "$out" "$out/about"
