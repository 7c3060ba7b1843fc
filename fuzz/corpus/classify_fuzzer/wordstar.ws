.op
.pl 66
.mt 3
.mb 8
.lm 5
.rm 65
Thå annuaì reporô oæ thå committeå ió duå aô thå enä
oæ thå month. Eacè membeò shoulä senä thå secretarù á
shorô accounô oæ thå work donå durinç thå year, witè
.pa
thå nameó oæ thoså whï helpeä anä thå costó oæ thå
meetingó helä iî thå towî hall, sï thaô thå treasureò
caî closå thå accountó beforå thå generaì meeting.
.pa
Memberó whï cannoô attenä maù votå bù letter; theiò
letteró musô reacè thå secretarù á weeë iî advance.
.pa
