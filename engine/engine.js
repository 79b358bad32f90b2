/*
 * Zolvira portal engine.
 *
 * One classic script, injected by the shell into every page of its hidden portal windows. In an
 * agency page it defines `window.__zolvo` ({run, cancel}) and makes every request as a
 * same-origin request of that page; loaded with require() under Node it installs nothing and
 * exports its functions, so that any transport serving the portal's pages can drive it.
 *
 * Pages are read as a browser tokenizes them, by one small reader of our own that runs alike in
 * WebKit and under Node: comments and script bodies ignored, tag ends found past quoted values,
 * names in any case, values in any quotes, the whole table of character references, and tables
 * built row by row with implied closings, so that lists are read by their heading texts. Every
 * scan is written with indexOf and memoised finders rather than backtracking patterns, so that a
 * hostile page (unclosed tags, huge blank runs, deep nesting) is read in linear time.
 *
 * This file is made by engine/join.js from engine/parts/, joined in name order: edit the parts,
 * then run `node engine/join.js`. A test fails while this file and its parts differ.
 */
(function zolvoEngine(root) {
  'use strict';

  // ---------------------------------------------------------------------------------------------
  // Constants

  const RISULTANZE = '/territorio/Visure';
  const SISTER = '/CitizenIspezioni/Vis';
  const PUBLIC = '/CitizenVisure';
  const SISTER_CAPTCHA = '/CitizenIspezioni/captcha?type=i';
  const PUBLIC_CAPTCHA = PUBLIC + '/captcha?type=i';
  const DEFAULT_DOMAIN = 'agenziaentrate.gov.it';
  const BASE64_PIECE = 32768;

  const ENTITIES = new Map([
    ['amp', '&'],
    ['lt', '<'],
    ['gt', '>'],
    ['quot', '"'],
    ['apos', "'"],
    ['nbsp', ' '],
    ['agrave', 'à'],
    ['egrave', 'è'],
    ['eacute', 'é'],
    ['igrave', 'ì'],
    ['ograve', 'ò'],
    ['ugrave', 'ù'],
    ['copy', '©'],
  ]);

  // The named character references of HTML (name:code points in hex), generated from the standard's table.
  const HTML_ENTITIES_PACKED =
    'AElig:c6,AMP:26,Aacute:c1,Abreve:102,Acirc:c2,Acy:410,Afr:1d504,Agrave:c0,Alpha:391,Amacr:100,An' +
    'd:2a53,Aogon:104,Aopf:1d538,ApplyFunction:2061,Aring:c5,Ascr:1d49c,Assign:2254,Atilde:c3,Auml:c4' +
    ',Backslash:2216,Barv:2ae7,Barwed:2306,Bcy:411,Because:2235,Bernoullis:212c,Beta:392,Bfr:1d505,Bo' +
    'pf:1d539,Breve:2d8,Bscr:212c,Bumpeq:224e,CHcy:427,COPY:a9,Cacute:106,Cap:22d2,CapitalDifferentia' +
    'lD:2145,Cayleys:212d,Ccaron:10c,Ccedil:c7,Ccirc:108,Cconint:2230,Cdot:10a,Cedilla:b8,CenterDot:b' +
    '7,Cfr:212d,Chi:3a7,CircleDot:2299,CircleMinus:2296,CirclePlus:2295,CircleTimes:2297,ClockwiseCon' +
    'tourIntegral:2232,CloseCurlyDoubleQuote:201d,CloseCurlyQuote:2019,Colon:2237,Colone:2a74,Congrue' +
    'nt:2261,Conint:222f,ContourIntegral:222e,Copf:2102,Coproduct:2210,CounterClockwiseContourIntegra' +
    'l:2233,Cross:2a2f,Cscr:1d49e,Cup:22d3,CupCap:224d,DD:2145,DDotrahd:2911,DJcy:402,DScy:405,DZcy:4' +
    '0f,Dagger:2021,Darr:21a1,Dashv:2ae4,Dcaron:10e,Dcy:414,Del:2207,Delta:394,Dfr:1d507,DiacriticalA' +
    'cute:b4,DiacriticalDot:2d9,DiacriticalDoubleAcute:2dd,DiacriticalGrave:60,DiacriticalTilde:2dc,D' +
    'iamond:22c4,DifferentialD:2146,Dopf:1d53b,Dot:a8,DotDot:20dc,DotEqual:2250,DoubleContourIntegral' +
    ':222f,DoubleDot:a8,DoubleDownArrow:21d3,DoubleLeftArrow:21d0,DoubleLeftRightArrow:21d4,DoubleLef' +
    'tTee:2ae4,DoubleLongLeftArrow:27f8,DoubleLongLeftRightArrow:27fa,DoubleLongRightArrow:27f9,Doubl' +
    'eRightArrow:21d2,DoubleRightTee:22a8,DoubleUpArrow:21d1,DoubleUpDownArrow:21d5,DoubleVerticalBar' +
    ':2225,DownArrow:2193,DownArrowBar:2913,DownArrowUpArrow:21f5,DownBreve:311,DownLeftRightVector:2' +
    '950,DownLeftTeeVector:295e,DownLeftVector:21bd,DownLeftVectorBar:2956,DownRightTeeVector:295f,Do' +
    'wnRightVector:21c1,DownRightVectorBar:2957,DownTee:22a4,DownTeeArrow:21a7,Downarrow:21d3,Dscr:1d' +
    '49f,Dstrok:110,ENG:14a,ETH:d0,Eacute:c9,Ecaron:11a,Ecirc:ca,Ecy:42d,Edot:116,Efr:1d508,Egrave:c8' +
    ',Element:2208,Emacr:112,EmptySmallSquare:25fb,EmptyVerySmallSquare:25ab,Eogon:118,Eopf:1d53c,Eps' +
    'ilon:395,Equal:2a75,EqualTilde:2242,Equilibrium:21cc,Escr:2130,Esim:2a73,Eta:397,Euml:cb,Exists:' +
    '2203,ExponentialE:2147,Fcy:424,Ffr:1d509,FilledSmallSquare:25fc,FilledVerySmallSquare:25aa,Fopf:' +
    '1d53d,ForAll:2200,Fouriertrf:2131,Fscr:2131,GJcy:403,GT:3e,Gamma:393,Gammad:3dc,Gbreve:11e,Gcedi' +
    'l:122,Gcirc:11c,Gcy:413,Gdot:120,Gfr:1d50a,Gg:22d9,Gopf:1d53e,GreaterEqual:2265,GreaterEqualLess' +
    ':22db,GreaterFullEqual:2267,GreaterGreater:2aa2,GreaterLess:2277,GreaterSlantEqual:2a7e,GreaterT' +
    'ilde:2273,Gscr:1d4a2,Gt:226b,HARDcy:42a,Hacek:2c7,Hat:5e,Hcirc:124,Hfr:210c,HilbertSpace:210b,Ho' +
    'pf:210d,HorizontalLine:2500,Hscr:210b,Hstrok:126,HumpDownHump:224e,HumpEqual:224f,IEcy:415,IJlig' +
    ':132,IOcy:401,Iacute:cd,Icirc:ce,Icy:418,Idot:130,Ifr:2111,Igrave:cc,Im:2111,Imacr:12a,Imaginary' +
    'I:2148,Implies:21d2,Int:222c,Integral:222b,Intersection:22c2,InvisibleComma:2063,InvisibleTimes:' +
    '2062,Iogon:12e,Iopf:1d540,Iota:399,Iscr:2110,Itilde:128,Iukcy:406,Iuml:cf,Jcirc:134,Jcy:419,Jfr:' +
    '1d50d,Jopf:1d541,Jscr:1d4a5,Jsercy:408,Jukcy:404,KHcy:425,KJcy:40c,Kappa:39a,Kcedil:136,Kcy:41a,' +
    'Kfr:1d50e,Kopf:1d542,Kscr:1d4a6,LJcy:409,LT:3c,Lacute:139,Lambda:39b,Lang:27ea,Laplacetrf:2112,L' +
    'arr:219e,Lcaron:13d,Lcedil:13b,Lcy:41b,LeftAngleBracket:27e8,LeftArrow:2190,LeftArrowBar:21e4,Le' +
    'ftArrowRightArrow:21c6,LeftCeiling:2308,LeftDoubleBracket:27e6,LeftDownTeeVector:2961,LeftDownVe' +
    'ctor:21c3,LeftDownVectorBar:2959,LeftFloor:230a,LeftRightArrow:2194,LeftRightVector:294e,LeftTee' +
    ':22a3,LeftTeeArrow:21a4,LeftTeeVector:295a,LeftTriangle:22b2,LeftTriangleBar:29cf,LeftTriangleEq' +
    'ual:22b4,LeftUpDownVector:2951,LeftUpTeeVector:2960,LeftUpVector:21bf,LeftUpVectorBar:2958,LeftV' +
    'ector:21bc,LeftVectorBar:2952,Leftarrow:21d0,Leftrightarrow:21d4,LessEqualGreater:22da,LessFullE' +
    'qual:2266,LessGreater:2276,LessLess:2aa1,LessSlantEqual:2a7d,LessTilde:2272,Lfr:1d50f,Ll:22d8,Ll' +
    'eftarrow:21da,Lmidot:13f,LongLeftArrow:27f5,LongLeftRightArrow:27f7,LongRightArrow:27f6,Longleft' +
    'arrow:27f8,Longleftrightarrow:27fa,Longrightarrow:27f9,Lopf:1d543,LowerLeftArrow:2199,LowerRight' +
    'Arrow:2198,Lscr:2112,Lsh:21b0,Lstrok:141,Lt:226a,Map:2905,Mcy:41c,MediumSpace:205f,Mellintrf:213' +
    '3,Mfr:1d510,MinusPlus:2213,Mopf:1d544,Mscr:2133,Mu:39c,NJcy:40a,Nacute:143,Ncaron:147,Ncedil:145' +
    ',Ncy:41d,NegativeMediumSpace:200b,NegativeThickSpace:200b,NegativeThinSpace:200b,NegativeVeryThi' +
    'nSpace:200b,NestedGreaterGreater:226b,NestedLessLess:226a,NewLine:a,Nfr:1d511,NoBreak:2060,NonBr' +
    'eakingSpace:a0,Nopf:2115,Not:2aec,NotCongruent:2262,NotCupCap:226d,NotDoubleVerticalBar:2226,Not' +
    'Element:2209,NotEqual:2260,NotEqualTilde:2242.338,NotExists:2204,NotGreater:226f,NotGreaterEqual' +
    ':2271,NotGreaterFullEqual:2267.338,NotGreaterGreater:226b.338,NotGreaterLess:2279,NotGreaterSlan' +
    'tEqual:2a7e.338,NotGreaterTilde:2275,NotHumpDownHump:224e.338,NotHumpEqual:224f.338,NotLeftTrian' +
    'gle:22ea,NotLeftTriangleBar:29cf.338,NotLeftTriangleEqual:22ec,NotLess:226e,NotLessEqual:2270,No' +
    'tLessGreater:2278,NotLessLess:226a.338,NotLessSlantEqual:2a7d.338,NotLessTilde:2274,NotNestedGre' +
    'aterGreater:2aa2.338,NotNestedLessLess:2aa1.338,NotPrecedes:2280,NotPrecedesEqual:2aaf.338,NotPr' +
    'ecedesSlantEqual:22e0,NotReverseElement:220c,NotRightTriangle:22eb,NotRightTriangleBar:29d0.338,' +
    'NotRightTriangleEqual:22ed,NotSquareSubset:228f.338,NotSquareSubsetEqual:22e2,NotSquareSuperset:' +
    '2290.338,NotSquareSupersetEqual:22e3,NotSubset:2282.20d2,NotSubsetEqual:2288,NotSucceeds:2281,No' +
    'tSucceedsEqual:2ab0.338,NotSucceedsSlantEqual:22e1,NotSucceedsTilde:227f.338,NotSuperset:2283.20' +
    'd2,NotSupersetEqual:2289,NotTilde:2241,NotTildeEqual:2244,NotTildeFullEqual:2247,NotTildeTilde:2' +
    '249,NotVerticalBar:2224,Nscr:1d4a9,Ntilde:d1,Nu:39d,OElig:152,Oacute:d3,Ocirc:d4,Ocy:41e,Odblac:' +
    '150,Ofr:1d512,Ograve:d2,Omacr:14c,Omega:3a9,Omicron:39f,Oopf:1d546,OpenCurlyDoubleQuote:201c,Ope' +
    'nCurlyQuote:2018,Or:2a54,Oscr:1d4aa,Oslash:d8,Otilde:d5,Otimes:2a37,Ouml:d6,OverBar:203e,OverBra' +
    'ce:23de,OverBracket:23b4,OverParenthesis:23dc,PartialD:2202,Pcy:41f,Pfr:1d513,Phi:3a6,Pi:3a0,Plu' +
    'sMinus:b1,Poincareplane:210c,Popf:2119,Pr:2abb,Precedes:227a,PrecedesEqual:2aaf,PrecedesSlantEqu' +
    'al:227c,PrecedesTilde:227e,Prime:2033,Product:220f,Proportion:2237,Proportional:221d,Pscr:1d4ab,' +
    'Psi:3a8,QUOT:22,Qfr:1d514,Qopf:211a,Qscr:1d4ac,RBarr:2910,REG:ae,Racute:154,Rang:27eb,Rarr:21a0,' +
    'Rarrtl:2916,Rcaron:158,Rcedil:156,Rcy:420,Re:211c,ReverseElement:220b,ReverseEquilibrium:21cb,Re' +
    'verseUpEquilibrium:296f,Rfr:211c,Rho:3a1,RightAngleBracket:27e9,RightArrow:2192,RightArrowBar:21' +
    'e5,RightArrowLeftArrow:21c4,RightCeiling:2309,RightDoubleBracket:27e7,RightDownTeeVector:295d,Ri' +
    'ghtDownVector:21c2,RightDownVectorBar:2955,RightFloor:230b,RightTee:22a2,RightTeeArrow:21a6,Righ' +
    'tTeeVector:295b,RightTriangle:22b3,RightTriangleBar:29d0,RightTriangleEqual:22b5,RightUpDownVect' +
    'or:294f,RightUpTeeVector:295c,RightUpVector:21be,RightUpVectorBar:2954,RightVector:21c0,RightVec' +
    'torBar:2953,Rightarrow:21d2,Ropf:211d,RoundImplies:2970,Rrightarrow:21db,Rscr:211b,Rsh:21b1,Rule' +
    'Delayed:29f4,SHCHcy:429,SHcy:428,SOFTcy:42c,Sacute:15a,Sc:2abc,Scaron:160,Scedil:15e,Scirc:15c,S' +
    'cy:421,Sfr:1d516,ShortDownArrow:2193,ShortLeftArrow:2190,ShortRightArrow:2192,ShortUpArrow:2191,' +
    'Sigma:3a3,SmallCircle:2218,Sopf:1d54a,Sqrt:221a,Square:25a1,SquareIntersection:2293,SquareSubset' +
    ':228f,SquareSubsetEqual:2291,SquareSuperset:2290,SquareSupersetEqual:2292,SquareUnion:2294,Sscr:' +
    '1d4ae,Star:22c6,Sub:22d0,Subset:22d0,SubsetEqual:2286,Succeeds:227b,SucceedsEqual:2ab0,SucceedsS' +
    'lantEqual:227d,SucceedsTilde:227f,SuchThat:220b,Sum:2211,Sup:22d1,Superset:2283,SupersetEqual:22' +
    '87,Supset:22d1,THORN:de,TRADE:2122,TSHcy:40b,TScy:426,Tab:9,Tau:3a4,Tcaron:164,Tcedil:162,Tcy:42' +
    '2,Tfr:1d517,Therefore:2234,Theta:398,ThickSpace:205f.200a,ThinSpace:2009,Tilde:223c,TildeEqual:2' +
    '243,TildeFullEqual:2245,TildeTilde:2248,Topf:1d54b,TripleDot:20db,Tscr:1d4af,Tstrok:166,Uacute:d' +
    'a,Uarr:219f,Uarrocir:2949,Ubrcy:40e,Ubreve:16c,Ucirc:db,Ucy:423,Udblac:170,Ufr:1d518,Ugrave:d9,U' +
    'macr:16a,UnderBar:5f,UnderBrace:23df,UnderBracket:23b5,UnderParenthesis:23dd,Union:22c3,UnionPlu' +
    's:228e,Uogon:172,Uopf:1d54c,UpArrow:2191,UpArrowBar:2912,UpArrowDownArrow:21c5,UpDownArrow:2195,' +
    'UpEquilibrium:296e,UpTee:22a5,UpTeeArrow:21a5,Uparrow:21d1,Updownarrow:21d5,UpperLeftArrow:2196,' +
    'UpperRightArrow:2197,Upsi:3d2,Upsilon:3a5,Uring:16e,Uscr:1d4b0,Utilde:168,Uuml:dc,VDash:22ab,Vba' +
    'r:2aeb,Vcy:412,Vdash:22a9,Vdashl:2ae6,Vee:22c1,Verbar:2016,Vert:2016,VerticalBar:2223,VerticalLi' +
    'ne:7c,VerticalSeparator:2758,VerticalTilde:2240,VeryThinSpace:200a,Vfr:1d519,Vopf:1d54d,Vscr:1d4' +
    'b1,Vvdash:22aa,Wcirc:174,Wedge:22c0,Wfr:1d51a,Wopf:1d54e,Wscr:1d4b2,Xfr:1d51b,Xi:39e,Xopf:1d54f,' +
    'Xscr:1d4b3,YAcy:42f,YIcy:407,YUcy:42e,Yacute:dd,Ycirc:176,Ycy:42b,Yfr:1d51c,Yopf:1d550,Yscr:1d4b' +
    '4,Yuml:178,ZHcy:416,Zacute:179,Zcaron:17d,Zcy:417,Zdot:17b,ZeroWidthSpace:200b,Zeta:396,Zfr:2128' +
    ',Zopf:2124,Zscr:1d4b5,aacute:e1,abreve:103,ac:223e,acE:223e.333,acd:223f,acirc:e2,acute:b4,acy:4' +
    '30,aelig:e6,af:2061,afr:1d51e,agrave:e0,alefsym:2135,aleph:2135,alpha:3b1,amacr:101,amalg:2a3f,a' +
    'mp:26,and:2227,andand:2a55,andd:2a5c,andslope:2a58,andv:2a5a,ang:2220,ange:29a4,angle:2220,angms' +
    'd:2221,angmsdaa:29a8,angmsdab:29a9,angmsdac:29aa,angmsdad:29ab,angmsdae:29ac,angmsdaf:29ad,angms' +
    'dag:29ae,angmsdah:29af,angrt:221f,angrtvb:22be,angrtvbd:299d,angsph:2222,angst:c5,angzarr:237c,a' +
    'ogon:105,aopf:1d552,ap:2248,apE:2a70,apacir:2a6f,ape:224a,apid:224b,apos:27,approx:2248,approxeq' +
    ':224a,aring:e5,ascr:1d4b6,ast:2a,asymp:2248,asympeq:224d,atilde:e3,auml:e4,awconint:2233,awint:2' +
    'a11,bNot:2aed,backcong:224c,backepsilon:3f6,backprime:2035,backsim:223d,backsimeq:22cd,barvee:22' +
    'bd,barwed:2305,barwedge:2305,bbrk:23b5,bbrktbrk:23b6,bcong:224c,bcy:431,bdquo:201e,becaus:2235,b' +
    'ecause:2235,bemptyv:29b0,bepsi:3f6,bernou:212c,beta:3b2,beth:2136,between:226c,bfr:1d51f,bigcap:' +
    '22c2,bigcirc:25ef,bigcup:22c3,bigodot:2a00,bigoplus:2a01,bigotimes:2a02,bigsqcup:2a06,bigstar:26' +
    '05,bigtriangledown:25bd,bigtriangleup:25b3,biguplus:2a04,bigvee:22c1,bigwedge:22c0,bkarow:290d,b' +
    'lacklozenge:29eb,blacksquare:25aa,blacktriangle:25b4,blacktriangledown:25be,blacktriangleleft:25' +
    'c2,blacktriangleright:25b8,blank:2423,blk12:2592,blk14:2591,blk34:2593,block:2588,bne:3d.20e5,bn' +
    'equiv:2261.20e5,bnot:2310,bopf:1d553,bot:22a5,bottom:22a5,bowtie:22c8,boxDL:2557,boxDR:2554,boxD' +
    'l:2556,boxDr:2553,boxH:2550,boxHD:2566,boxHU:2569,boxHd:2564,boxHu:2567,boxUL:255d,boxUR:255a,bo' +
    'xUl:255c,boxUr:2559,boxV:2551,boxVH:256c,boxVL:2563,boxVR:2560,boxVh:256b,boxVl:2562,boxVr:255f,' +
    'boxbox:29c9,boxdL:2555,boxdR:2552,boxdl:2510,boxdr:250c,boxh:2500,boxhD:2565,boxhU:2568,boxhd:25' +
    '2c,boxhu:2534,boxminus:229f,boxplus:229e,boxtimes:22a0,boxuL:255b,boxuR:2558,boxul:2518,boxur:25' +
    '14,boxv:2502,boxvH:256a,boxvL:2561,boxvR:255e,boxvh:253c,boxvl:2524,boxvr:251c,bprime:2035,breve' +
    ':2d8,brvbar:a6,bscr:1d4b7,bsemi:204f,bsim:223d,bsime:22cd,bsol:5c,bsolb:29c5,bsolhsub:27c8,bull:' +
    '2022,bullet:2022,bump:224e,bumpE:2aae,bumpe:224f,bumpeq:224f,cacute:107,cap:2229,capand:2a44,cap' +
    'brcup:2a49,capcap:2a4b,capcup:2a47,capdot:2a40,caps:2229.fe00,caret:2041,caron:2c7,ccaps:2a4d,cc' +
    'aron:10d,ccedil:e7,ccirc:109,ccups:2a4c,ccupssm:2a50,cdot:10b,cedil:b8,cemptyv:29b2,cent:a2,cent' +
    'erdot:b7,cfr:1d520,chcy:447,check:2713,checkmark:2713,chi:3c7,cir:25cb,cirE:29c3,circ:2c6,circeq' +
    ':2257,circlearrowleft:21ba,circlearrowright:21bb,circledR:ae,circledS:24c8,circledast:229b,circl' +
    'edcirc:229a,circleddash:229d,cire:2257,cirfnint:2a10,cirmid:2aef,cirscir:29c2,clubs:2663,clubsui' +
    't:2663,colon:3a,colone:2254,coloneq:2254,comma:2c,commat:40,comp:2201,compfn:2218,complement:220' +
    '1,complexes:2102,cong:2245,congdot:2a6d,conint:222e,copf:1d554,coprod:2210,copy:a9,copysr:2117,c' +
    'rarr:21b5,cross:2717,cscr:1d4b8,csub:2acf,csube:2ad1,csup:2ad0,csupe:2ad2,ctdot:22ef,cudarrl:293' +
    '8,cudarrr:2935,cuepr:22de,cuesc:22df,cularr:21b6,cularrp:293d,cup:222a,cupbrcap:2a48,cupcap:2a46' +
    ',cupcup:2a4a,cupdot:228d,cupor:2a45,cups:222a.fe00,curarr:21b7,curarrm:293c,curlyeqprec:22de,cur' +
    'lyeqsucc:22df,curlyvee:22ce,curlywedge:22cf,curren:a4,curvearrowleft:21b6,curvearrowright:21b7,c' +
    'uvee:22ce,cuwed:22cf,cwconint:2232,cwint:2231,cylcty:232d,dArr:21d3,dHar:2965,dagger:2020,daleth' +
    ':2138,darr:2193,dash:2010,dashv:22a3,dbkarow:290f,dblac:2dd,dcaron:10f,dcy:434,dd:2146,ddagger:2' +
    '021,ddarr:21ca,ddotseq:2a77,deg:b0,delta:3b4,demptyv:29b1,dfisht:297f,dfr:1d521,dharl:21c3,dharr' +
    ':21c2,diam:22c4,diamond:22c4,diamondsuit:2666,diams:2666,die:a8,digamma:3dd,disin:22f2,div:f7,di' +
    'vide:f7,divideontimes:22c7,divonx:22c7,djcy:452,dlcorn:231e,dlcrop:230d,dollar:24,dopf:1d555,dot' +
    ':2d9,doteq:2250,doteqdot:2251,dotminus:2238,dotplus:2214,dotsquare:22a1,doublebarwedge:2306,down' +
    'arrow:2193,downdownarrows:21ca,downharpoonleft:21c3,downharpoonright:21c2,drbkarow:2910,drcorn:2' +
    '31f,drcrop:230c,dscr:1d4b9,dscy:455,dsol:29f6,dstrok:111,dtdot:22f1,dtri:25bf,dtrif:25be,duarr:2' +
    '1f5,duhar:296f,dwangle:29a6,dzcy:45f,dzigrarr:27ff,eDDot:2a77,eDot:2251,eacute:e9,easter:2a6e,ec' +
    'aron:11b,ecir:2256,ecirc:ea,ecolon:2255,ecy:44d,edot:117,ee:2147,efDot:2252,efr:1d522,eg:2a9a,eg' +
    'rave:e8,egs:2a96,egsdot:2a98,el:2a99,elinters:23e7,ell:2113,els:2a95,elsdot:2a97,emacr:113,empty' +
    ':2205,emptyset:2205,emptyv:2205,emsp:2003,emsp13:2004,emsp14:2005,eng:14b,ensp:2002,eogon:119,eo' +
    'pf:1d556,epar:22d5,eparsl:29e3,eplus:2a71,epsi:3b5,epsilon:3b5,epsiv:3f5,eqcirc:2256,eqcolon:225' +
    '5,eqsim:2242,eqslantgtr:2a96,eqslantless:2a95,equals:3d,equest:225f,equiv:2261,equivDD:2a78,eqvp' +
    'arsl:29e5,erDot:2253,erarr:2971,escr:212f,esdot:2250,esim:2242,eta:3b7,eth:f0,euml:eb,euro:20ac,' +
    'excl:21,exist:2203,expectation:2130,exponentiale:2147,fallingdotseq:2252,fcy:444,female:2640,ffi' +
    'lig:fb03,fflig:fb00,ffllig:fb04,ffr:1d523,filig:fb01,fjlig:66.6a,flat:266d,fllig:fb02,fltns:25b1' +
    ',fnof:192,fopf:1d557,forall:2200,fork:22d4,forkv:2ad9,fpartint:2a0d,frac12:bd,frac13:2153,frac14' +
    ':bc,frac15:2155,frac16:2159,frac18:215b,frac23:2154,frac25:2156,frac34:be,frac35:2157,frac38:215' +
    'c,frac45:2158,frac56:215a,frac58:215d,frac78:215e,frasl:2044,frown:2322,fscr:1d4bb,gE:2267,gEl:2' +
    'a8c,gacute:1f5,gamma:3b3,gammad:3dd,gap:2a86,gbreve:11f,gcirc:11d,gcy:433,gdot:121,ge:2265,gel:2' +
    '2db,geq:2265,geqq:2267,geqslant:2a7e,ges:2a7e,gescc:2aa9,gesdot:2a80,gesdoto:2a82,gesdotol:2a84,' +
    'gesl:22db.fe00,gesles:2a94,gfr:1d524,gg:226b,ggg:22d9,gimel:2137,gjcy:453,gl:2277,glE:2a92,gla:2' +
    'aa5,glj:2aa4,gnE:2269,gnap:2a8a,gnapprox:2a8a,gne:2a88,gneq:2a88,gneqq:2269,gnsim:22e7,gopf:1d55' +
    '8,grave:60,gscr:210a,gsim:2273,gsime:2a8e,gsiml:2a90,gt:3e,gtcc:2aa7,gtcir:2a7a,gtdot:22d7,gtlPa' +
    'r:2995,gtquest:2a7c,gtrapprox:2a86,gtrarr:2978,gtrdot:22d7,gtreqless:22db,gtreqqless:2a8c,gtrles' +
    's:2277,gtrsim:2273,gvertneqq:2269.fe00,gvnE:2269.fe00,hArr:21d4,hairsp:200a,half:bd,hamilt:210b,' +
    'hardcy:44a,harr:2194,harrcir:2948,harrw:21ad,hbar:210f,hcirc:125,hearts:2665,heartsuit:2665,hell' +
    'ip:2026,hercon:22b9,hfr:1d525,hksearow:2925,hkswarow:2926,hoarr:21ff,homtht:223b,hookleftarrow:2' +
    '1a9,hookrightarrow:21aa,hopf:1d559,horbar:2015,hscr:1d4bd,hslash:210f,hstrok:127,hybull:2043,hyp' +
    'hen:2010,iacute:ed,ic:2063,icirc:ee,icy:438,iecy:435,iexcl:a1,iff:21d4,ifr:1d526,igrave:ec,ii:21' +
    '48,iiiint:2a0c,iiint:222d,iinfin:29dc,iiota:2129,ijlig:133,imacr:12b,image:2111,imagline:2110,im' +
    'agpart:2111,imath:131,imof:22b7,imped:1b5,in:2208,incare:2105,infin:221e,infintie:29dd,inodot:13' +
    '1,int:222b,intcal:22ba,integers:2124,intercal:22ba,intlarhk:2a17,intprod:2a3c,iocy:451,iogon:12f' +
    ',iopf:1d55a,iota:3b9,iprod:2a3c,iquest:bf,iscr:1d4be,isin:2208,isinE:22f9,isindot:22f5,isins:22f' +
    '4,isinsv:22f3,isinv:2208,it:2062,itilde:129,iukcy:456,iuml:ef,jcirc:135,jcy:439,jfr:1d527,jmath:' +
    '237,jopf:1d55b,jscr:1d4bf,jsercy:458,jukcy:454,kappa:3ba,kappav:3f0,kcedil:137,kcy:43a,kfr:1d528' +
    ',kgreen:138,khcy:445,kjcy:45c,kopf:1d55c,kscr:1d4c0,lAarr:21da,lArr:21d0,lAtail:291b,lBarr:290e,' +
    'lE:2266,lEg:2a8b,lHar:2962,lacute:13a,laemptyv:29b4,lagran:2112,lambda:3bb,lang:27e8,langd:2991,' +
    'langle:27e8,lap:2a85,laquo:ab,larr:2190,larrb:21e4,larrbfs:291f,larrfs:291d,larrhk:21a9,larrlp:2' +
    '1ab,larrpl:2939,larrsim:2973,larrtl:21a2,lat:2aab,latail:2919,late:2aad,lates:2aad.fe00,lbarr:29' +
    '0c,lbbrk:2772,lbrace:7b,lbrack:5b,lbrke:298b,lbrksld:298f,lbrkslu:298d,lcaron:13e,lcedil:13c,lce' +
    'il:2308,lcub:7b,lcy:43b,ldca:2936,ldquo:201c,ldquor:201e,ldrdhar:2967,ldrushar:294b,ldsh:21b2,le' +
    ':2264,leftarrow:2190,leftarrowtail:21a2,leftharpoondown:21bd,leftharpoonup:21bc,leftleftarrows:2' +
    '1c7,leftrightarrow:2194,leftrightarrows:21c6,leftrightharpoons:21cb,leftrightsquigarrow:21ad,lef' +
    'tthreetimes:22cb,leg:22da,leq:2264,leqq:2266,leqslant:2a7d,les:2a7d,lescc:2aa8,lesdot:2a7f,lesdo' +
    'to:2a81,lesdotor:2a83,lesg:22da.fe00,lesges:2a93,lessapprox:2a85,lessdot:22d6,lesseqgtr:22da,les' +
    'seqqgtr:2a8b,lessgtr:2276,lesssim:2272,lfisht:297c,lfloor:230a,lfr:1d529,lg:2276,lgE:2a91,lhard:' +
    '21bd,lharu:21bc,lharul:296a,lhblk:2584,ljcy:459,ll:226a,llarr:21c7,llcorner:231e,llhard:296b,llt' +
    'ri:25fa,lmidot:140,lmoust:23b0,lmoustache:23b0,lnE:2268,lnap:2a89,lnapprox:2a89,lne:2a87,lneq:2a' +
    '87,lneqq:2268,lnsim:22e6,loang:27ec,loarr:21fd,lobrk:27e6,longleftarrow:27f5,longleftrightarrow:' +
    '27f7,longmapsto:27fc,longrightarrow:27f6,looparrowleft:21ab,looparrowright:21ac,lopar:2985,lopf:' +
    '1d55d,loplus:2a2d,lotimes:2a34,lowast:2217,lowbar:5f,loz:25ca,lozenge:25ca,lozf:29eb,lpar:28,lpa' +
    'rlt:2993,lrarr:21c6,lrcorner:231f,lrhar:21cb,lrhard:296d,lrm:200e,lrtri:22bf,lsaquo:2039,lscr:1d' +
    '4c1,lsh:21b0,lsim:2272,lsime:2a8d,lsimg:2a8f,lsqb:5b,lsquo:2018,lsquor:201a,lstrok:142,lt:3c,ltc' +
    'c:2aa6,ltcir:2a79,ltdot:22d6,lthree:22cb,ltimes:22c9,ltlarr:2976,ltquest:2a7b,ltrPar:2996,ltri:2' +
    '5c3,ltrie:22b4,ltrif:25c2,lurdshar:294a,luruhar:2966,lvertneqq:2268.fe00,lvnE:2268.fe00,mDDot:22' +
    '3a,macr:af,male:2642,malt:2720,maltese:2720,map:21a6,mapsto:21a6,mapstodown:21a7,mapstoleft:21a4' +
    ',mapstoup:21a5,marker:25ae,mcomma:2a29,mcy:43c,mdash:2014,measuredangle:2221,mfr:1d52a,mho:2127,' +
    'micro:b5,mid:2223,midast:2a,midcir:2af0,middot:b7,minus:2212,minusb:229f,minusd:2238,minusdu:2a2' +
    'a,mlcp:2adb,mldr:2026,mnplus:2213,models:22a7,mopf:1d55e,mp:2213,mscr:1d4c2,mstpos:223e,mu:3bc,m' +
    'ultimap:22b8,mumap:22b8,nGg:22d9.338,nGt:226b.20d2,nGtv:226b.338,nLeftarrow:21cd,nLeftrightarrow' +
    ':21ce,nLl:22d8.338,nLt:226a.20d2,nLtv:226a.338,nRightarrow:21cf,nVDash:22af,nVdash:22ae,nabla:22' +
    '07,nacute:144,nang:2220.20d2,nap:2249,napE:2a70.338,napid:224b.338,napos:149,napprox:2249,natur:' +
    '266e,natural:266e,naturals:2115,nbsp:a0,nbump:224e.338,nbumpe:224f.338,ncap:2a43,ncaron:148,nced' +
    'il:146,ncong:2247,ncongdot:2a6d.338,ncup:2a42,ncy:43d,ndash:2013,ne:2260,neArr:21d7,nearhk:2924,' +
    'nearr:2197,nearrow:2197,nedot:2250.338,nequiv:2262,nesear:2928,nesim:2242.338,nexist:2204,nexist' +
    's:2204,nfr:1d52b,ngE:2267.338,nge:2271,ngeq:2271,ngeqq:2267.338,ngeqslant:2a7e.338,nges:2a7e.338' +
    ',ngsim:2275,ngt:226f,ngtr:226f,nhArr:21ce,nharr:21ae,nhpar:2af2,ni:220b,nis:22fc,nisd:22fa,niv:2' +
    '20b,njcy:45a,nlArr:21cd,nlE:2266.338,nlarr:219a,nldr:2025,nle:2270,nleftarrow:219a,nleftrightarr' +
    'ow:21ae,nleq:2270,nleqq:2266.338,nleqslant:2a7d.338,nles:2a7d.338,nless:226e,nlsim:2274,nlt:226e' +
    ',nltri:22ea,nltrie:22ec,nmid:2224,nopf:1d55f,not:ac,notin:2209,notinE:22f9.338,notindot:22f5.338' +
    ',notinva:2209,notinvb:22f7,notinvc:22f6,notni:220c,notniva:220c,notnivb:22fe,notnivc:22fd,npar:2' +
    '226,nparallel:2226,nparsl:2afd.20e5,npart:2202.338,npolint:2a14,npr:2280,nprcue:22e0,npre:2aaf.3' +
    '38,nprec:2280,npreceq:2aaf.338,nrArr:21cf,nrarr:219b,nrarrc:2933.338,nrarrw:219d.338,nrightarrow' +
    ':219b,nrtri:22eb,nrtrie:22ed,nsc:2281,nsccue:22e1,nsce:2ab0.338,nscr:1d4c3,nshortmid:2224,nshort' +
    'parallel:2226,nsim:2241,nsime:2244,nsimeq:2244,nsmid:2224,nspar:2226,nsqsube:22e2,nsqsupe:22e3,n' +
    'sub:2284,nsubE:2ac5.338,nsube:2288,nsubset:2282.20d2,nsubseteq:2288,nsubseteqq:2ac5.338,nsucc:22' +
    '81,nsucceq:2ab0.338,nsup:2285,nsupE:2ac6.338,nsupe:2289,nsupset:2283.20d2,nsupseteq:2289,nsupset' +
    'eqq:2ac6.338,ntgl:2279,ntilde:f1,ntlg:2278,ntriangleleft:22ea,ntrianglelefteq:22ec,ntrianglerigh' +
    't:22eb,ntrianglerighteq:22ed,nu:3bd,num:23,numero:2116,numsp:2007,nvDash:22ad,nvHarr:2904,nvap:2' +
    '24d.20d2,nvdash:22ac,nvge:2265.20d2,nvgt:3e.20d2,nvinfin:29de,nvlArr:2902,nvle:2264.20d2,nvlt:3c' +
    '.20d2,nvltrie:22b4.20d2,nvrArr:2903,nvrtrie:22b5.20d2,nvsim:223c.20d2,nwArr:21d6,nwarhk:2923,nwa' +
    'rr:2196,nwarrow:2196,nwnear:2927,oS:24c8,oacute:f3,oast:229b,ocir:229a,ocirc:f4,ocy:43e,odash:22' +
    '9d,odblac:151,odiv:2a38,odot:2299,odsold:29bc,oelig:153,ofcir:29bf,ofr:1d52c,ogon:2db,ograve:f2,' +
    'ogt:29c1,ohbar:29b5,ohm:3a9,oint:222e,olarr:21ba,olcir:29be,olcross:29bb,oline:203e,olt:29c0,oma' +
    'cr:14d,omega:3c9,omicron:3bf,omid:29b6,ominus:2296,oopf:1d560,opar:29b7,operp:29b9,oplus:2295,or' +
    ':2228,orarr:21bb,ord:2a5d,order:2134,orderof:2134,ordf:aa,ordm:ba,origof:22b6,oror:2a56,orslope:' +
    '2a57,orv:2a5b,oscr:2134,oslash:f8,osol:2298,otilde:f5,otimes:2297,otimesas:2a36,ouml:f6,ovbar:23' +
    '3d,par:2225,para:b6,parallel:2225,parsim:2af3,parsl:2afd,part:2202,pcy:43f,percnt:25,period:2e,p' +
    'ermil:2030,perp:22a5,pertenk:2031,pfr:1d52d,phi:3c6,phiv:3d5,phmmat:2133,phone:260e,pi:3c0,pitch' +
    'fork:22d4,piv:3d6,planck:210f,planckh:210e,plankv:210f,plus:2b,plusacir:2a23,plusb:229e,pluscir:' +
    '2a22,plusdo:2214,plusdu:2a25,pluse:2a72,plusmn:b1,plussim:2a26,plustwo:2a27,pm:b1,pointint:2a15,' +
    'popf:1d561,pound:a3,pr:227a,prE:2ab3,prap:2ab7,prcue:227c,pre:2aaf,prec:227a,precapprox:2ab7,pre' +
    'ccurlyeq:227c,preceq:2aaf,precnapprox:2ab9,precneqq:2ab5,precnsim:22e8,precsim:227e,prime:2032,p' +
    'rimes:2119,prnE:2ab5,prnap:2ab9,prnsim:22e8,prod:220f,profalar:232e,profline:2312,profsurf:2313,' +
    'prop:221d,propto:221d,prsim:227e,prurel:22b0,pscr:1d4c5,psi:3c8,puncsp:2008,qfr:1d52e,qint:2a0c,' +
    'qopf:1d562,qprime:2057,qscr:1d4c6,quaternions:210d,quatint:2a16,quest:3f,questeq:225f,quot:22,rA' +
    'arr:21db,rArr:21d2,rAtail:291c,rBarr:290f,rHar:2964,race:223d.331,racute:155,radic:221a,raemptyv' +
    ':29b3,rang:27e9,rangd:2992,range:29a5,rangle:27e9,raquo:bb,rarr:2192,rarrap:2975,rarrb:21e5,rarr' +
    'bfs:2920,rarrc:2933,rarrfs:291e,rarrhk:21aa,rarrlp:21ac,rarrpl:2945,rarrsim:2974,rarrtl:21a3,rar' +
    'rw:219d,ratail:291a,ratio:2236,rationals:211a,rbarr:290d,rbbrk:2773,rbrace:7d,rbrack:5d,rbrke:29' +
    '8c,rbrksld:298e,rbrkslu:2990,rcaron:159,rcedil:157,rceil:2309,rcub:7d,rcy:440,rdca:2937,rdldhar:' +
    '2969,rdquo:201d,rdquor:201d,rdsh:21b3,real:211c,realine:211b,realpart:211c,reals:211d,rect:25ad,' +
    'reg:ae,rfisht:297d,rfloor:230b,rfr:1d52f,rhard:21c1,rharu:21c0,rharul:296c,rho:3c1,rhov:3f1,righ' +
    'tarrow:2192,rightarrowtail:21a3,rightharpoondown:21c1,rightharpoonup:21c0,rightleftarrows:21c4,r' +
    'ightleftharpoons:21cc,rightrightarrows:21c9,rightsquigarrow:219d,rightthreetimes:22cc,ring:2da,r' +
    'isingdotseq:2253,rlarr:21c4,rlhar:21cc,rlm:200f,rmoust:23b1,rmoustache:23b1,rnmid:2aee,roang:27e' +
    'd,roarr:21fe,robrk:27e7,ropar:2986,ropf:1d563,roplus:2a2e,rotimes:2a35,rpar:29,rpargt:2994,rppol' +
    'int:2a12,rrarr:21c9,rsaquo:203a,rscr:1d4c7,rsh:21b1,rsqb:5d,rsquo:2019,rsquor:2019,rthree:22cc,r' +
    'times:22ca,rtri:25b9,rtrie:22b5,rtrif:25b8,rtriltri:29ce,ruluhar:2968,rx:211e,sacute:15b,sbquo:2' +
    '01a,sc:227b,scE:2ab4,scap:2ab8,scaron:161,sccue:227d,sce:2ab0,scedil:15f,scirc:15d,scnE:2ab6,scn' +
    'ap:2aba,scnsim:22e9,scpolint:2a13,scsim:227f,scy:441,sdot:22c5,sdotb:22a1,sdote:2a66,seArr:21d8,' +
    'searhk:2925,searr:2198,searrow:2198,sect:a7,semi:3b,seswar:2929,setminus:2216,setmn:2216,sext:27' +
    '36,sfr:1d530,sfrown:2322,sharp:266f,shchcy:449,shcy:448,shortmid:2223,shortparallel:2225,shy:ad,' +
    'sigma:3c3,sigmaf:3c2,sigmav:3c2,sim:223c,simdot:2a6a,sime:2243,simeq:2243,simg:2a9e,simgE:2aa0,s' +
    'iml:2a9d,simlE:2a9f,simne:2246,simplus:2a24,simrarr:2972,slarr:2190,smallsetminus:2216,smashp:2a' +
    '33,smeparsl:29e4,smid:2223,smile:2323,smt:2aaa,smte:2aac,smtes:2aac.fe00,softcy:44c,sol:2f,solb:' +
    '29c4,solbar:233f,sopf:1d564,spades:2660,spadesuit:2660,spar:2225,sqcap:2293,sqcaps:2293.fe00,sqc' +
    'up:2294,sqcups:2294.fe00,sqsub:228f,sqsube:2291,sqsubset:228f,sqsubseteq:2291,sqsup:2290,sqsupe:' +
    '2292,sqsupset:2290,sqsupseteq:2292,squ:25a1,square:25a1,squarf:25aa,squf:25aa,srarr:2192,sscr:1d' +
    '4c8,ssetmn:2216,ssmile:2323,sstarf:22c6,star:2606,starf:2605,straightepsilon:3f5,straightphi:3d5' +
    ',strns:af,sub:2282,subE:2ac5,subdot:2abd,sube:2286,subedot:2ac3,submult:2ac1,subnE:2acb,subne:22' +
    '8a,subplus:2abf,subrarr:2979,subset:2282,subseteq:2286,subseteqq:2ac5,subsetneq:228a,subsetneqq:' +
    '2acb,subsim:2ac7,subsub:2ad5,subsup:2ad3,succ:227b,succapprox:2ab8,succcurlyeq:227d,succeq:2ab0,' +
    'succnapprox:2aba,succneqq:2ab6,succnsim:22e9,succsim:227f,sum:2211,sung:266a,sup:2283,sup1:b9,su' +
    'p2:b2,sup3:b3,supE:2ac6,supdot:2abe,supdsub:2ad8,supe:2287,supedot:2ac4,suphsol:27c9,suphsub:2ad' +
    '7,suplarr:297b,supmult:2ac2,supnE:2acc,supne:228b,supplus:2ac0,supset:2283,supseteq:2287,supsete' +
    'qq:2ac6,supsetneq:228b,supsetneqq:2acc,supsim:2ac8,supsub:2ad4,supsup:2ad6,swArr:21d9,swarhk:292' +
    '6,swarr:2199,swarrow:2199,swnwar:292a,szlig:df,target:2316,tau:3c4,tbrk:23b4,tcaron:165,tcedil:1' +
    '63,tcy:442,tdot:20db,telrec:2315,tfr:1d531,there4:2234,therefore:2234,theta:3b8,thetasym:3d1,the' +
    'tav:3d1,thickapprox:2248,thicksim:223c,thinsp:2009,thkap:2248,thksim:223c,thorn:fe,tilde:2dc,tim' +
    'es:d7,timesb:22a0,timesbar:2a31,timesd:2a30,tint:222d,toea:2928,top:22a4,topbot:2336,topcir:2af1' +
    ',topf:1d565,topfork:2ada,tosa:2929,tprime:2034,trade:2122,triangle:25b5,triangledown:25bf,triang' +
    'leleft:25c3,trianglelefteq:22b4,triangleq:225c,triangleright:25b9,trianglerighteq:22b5,tridot:25' +
    'ec,trie:225c,triminus:2a3a,triplus:2a39,trisb:29cd,tritime:2a3b,trpezium:23e2,tscr:1d4c9,tscy:44' +
    '6,tshcy:45b,tstrok:167,twixt:226c,twoheadleftarrow:219e,twoheadrightarrow:21a0,uArr:21d1,uHar:29' +
    '63,uacute:fa,uarr:2191,ubrcy:45e,ubreve:16d,ucirc:fb,ucy:443,udarr:21c5,udblac:171,udhar:296e,uf' +
    'isht:297e,ufr:1d532,ugrave:f9,uharl:21bf,uharr:21be,uhblk:2580,ulcorn:231c,ulcorner:231c,ulcrop:' +
    '230f,ultri:25f8,umacr:16b,uml:a8,uogon:173,uopf:1d566,uparrow:2191,updownarrow:2195,upharpoonlef' +
    't:21bf,upharpoonright:21be,uplus:228e,upsi:3c5,upsih:3d2,upsilon:3c5,upuparrows:21c8,urcorn:231d' +
    ',urcorner:231d,urcrop:230e,uring:16f,urtri:25f9,uscr:1d4ca,utdot:22f0,utilde:169,utri:25b5,utrif' +
    ':25b4,uuarr:21c8,uuml:fc,uwangle:29a7,vArr:21d5,vBar:2ae8,vBarv:2ae9,vDash:22a8,vangrt:299c,vare' +
    'psilon:3f5,varkappa:3f0,varnothing:2205,varphi:3d5,varpi:3d6,varpropto:221d,varr:2195,varrho:3f1' +
    ',varsigma:3c2,varsubsetneq:228a.fe00,varsubsetneqq:2acb.fe00,varsupsetneq:228b.fe00,varsupsetneq' +
    'q:2acc.fe00,vartheta:3d1,vartriangleleft:22b2,vartriangleright:22b3,vcy:432,vdash:22a2,vee:2228,' +
    'veebar:22bb,veeeq:225a,vellip:22ee,verbar:7c,vert:7c,vfr:1d533,vltri:22b2,vnsub:2282.20d2,vnsup:' +
    '2283.20d2,vopf:1d567,vprop:221d,vrtri:22b3,vscr:1d4cb,vsubnE:2acb.fe00,vsubne:228a.fe00,vsupnE:2' +
    'acc.fe00,vsupne:228b.fe00,vzigzag:299a,wcirc:175,wedbar:2a5f,wedge:2227,wedgeq:2259,weierp:2118,' +
    'wfr:1d534,wopf:1d568,wp:2118,wr:2240,wreath:2240,wscr:1d4cc,xcap:22c2,xcirc:25ef,xcup:22c3,xdtri' +
    ':25bd,xfr:1d535,xhArr:27fa,xharr:27f7,xi:3be,xlArr:27f8,xlarr:27f5,xmap:27fc,xnis:22fb,xodot:2a0' +
    '0,xopf:1d569,xoplus:2a01,xotime:2a02,xrArr:27f9,xrarr:27f6,xscr:1d4cd,xsqcup:2a06,xuplus:2a04,xu' +
    'tri:25b3,xvee:22c1,xwedge:22c0,yacute:fd,yacy:44f,ycirc:177,ycy:44b,yen:a5,yfr:1d536,yicy:457,yo' +
    'pf:1d56a,yscr:1d4ce,yucy:44e,yuml:ff,zacute:17a,zcaron:17e,zcy:437,zdot:17c,zeetrf:2128,zeta:3b6' +
    ',zfr:1d537,zhcy:436,zigrarr:21dd,zopf:1d56b,zscr:1d4cf,zwj:200d,zwnj:200c';

  let htmlEntities = null;

  /** The whole table of named references, unpacked the first time a page needs it. */
  function namedReference(name) {
    if (htmlEntities === null) {
      htmlEntities = new Map();
      for (const item of HTML_ENTITIES_PACKED.split(',')) {
        const colon = item.indexOf(':');
        const codes = item.slice(colon + 1).split('.').map((h) => parseInt(h, 16));
        htmlEntities.set(item.slice(0, colon), String.fromCodePoint(...codes));
      }
    }
    return htmlEntities.get(name);
  }

  const NOTHING_FOUND = /nessun|non (?:sono )?(?:stat[oi] )?(?:trovat|present|individuat)/i;

  const VISURA_BUTTON = Object.freeze({
    current: 'Visura attuale',
    historySummary: 'Visura storica sintetica',
    historyFull: 'Visura storica analitica',
    map: 'Visura Mappa',
  });

  // ---------------------------------------------------------------------------------------------
  // Errors

  /** A failure of the engine: `code` is a fixed word in capitals, `message` defaults to it. */
  class EngineError extends Error {
    /**
     * @param {string} code
     * @param {unknown} [message]
     */
    constructor(code, message) {
      super(message === undefined || message === null ? code : String(message));
      this.name = 'EngineError';
      this.code = code;
    }
  }

  const fail = (code, message) => {
    throw new EngineError(code, message);
  };

  // ---------------------------------------------------------------------------------------------
  // Low-level scanning

  const text = (value) => (value === undefined || value === null ? '' : String(value));

  /** Lower-cases for searching while keeping every index aligned with the original text. */
  function lowered(s) {
    const low = s.toLowerCase();
    return low.length === s.length ? low : s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  }

  /** A character of \w, the set that ends a whole word. */
  function isWordCode(c) {
    return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
  }

  function isAlnumCode(c) {
    return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  }

  function isBlankCode(c) {
    // The characters of \s that a windows-1252 page can hold, plus the usual line separators.
    return c === 32 || (c >= 9 && c <= 13) || c === 160 || c === 0xfeff || c === 0x2028 || c === 0x2029 ||
      c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x202f || c === 0x205f || c === 0x3000;
  }

  function skipBlanks(s, i) {
    while (i < s.length && isBlankCode(s.charCodeAt(i))) i += 1;
    return i;
  }

  /**
   * A finder for `needle` in `low` asked with positions that only grow: the last answer is kept,
   * so a needle that is far away or missing is looked for once, not once per question.
   * With `word`, a hit must not be followed by a word character (the needle ends a whole word).
   */
  function finder(low, needle, word) {
    let askedFrom = -1;
    let found = -2;
    return (from) => {
      if (found !== -2 && from >= askedFrom && (found === -1 || from <= found)) return found;
      let i = low.indexOf(needle, from);
      if (word) {
        while (i !== -1 && isWordCode(low.charCodeAt(i + needle.length))) i = low.indexOf(needle, i + 1);
      }
      askedFrom = from;
      found = i;
      return i;
    };
  }

  /**
   * Every element `name` from its start tag through the first closing tag after it, in page order,
   * without overlap (as a global lazy pattern would read them). `accept(startTag)` may refuse a
   * start tag, and scanning goes on right after it.
   * @returns {{start:number, open:number, close:number, end:number}[]} offsets: start tag, its end,
   *   the closing tag, the end of the closing tag
   */
  /**
   * The end (the index of its greater-than sign) of the tag that starts at `start`, or -1. A
   * greater-than sign inside a quoted attribute value does not end the tag; a value whose quote
   * never closes ends at the next greater-than sign. Every quote is looked at once per page.
   */
  function tagEndFinder(s) {
    const nextGt = finder(s, '>', false);
    const nextQuote = { '"': finder(s, '"', false), "'": finder(s, "'", false) };
    const known = new Map();
    return (start) => {
      const seen = [];
      let i = start + 1;
      let result;
      for (;;) {
        const gt = nextGt(i);
        if (gt === -1) {
          result = -1;
          break;
        }
        const dq = nextQuote['"'](i);
        const sq = nextQuote["'"](i);
        let q = dq !== -1 && dq < gt ? dq : -1;
        if (sq !== -1 && sq < gt && (q === -1 || sq < q)) q = sq;
        if (q === -1) {
          result = gt;
          break;
        }
        if (known.has(q)) {
          result = known.get(q);
          break;
        }
        seen.push(q);
        let b = q - 1;
        while (b > start && isBlankCode(s.charCodeAt(b))) b -= 1;
        if (s.charCodeAt(b) !== 61 /* = */) {
          i = q + 1;
          continue;
        }
        const close = nextQuote[s[q]](q + 1);
        if (close === -1) {
          result = gt;
          break;
        }
        i = close + 1;
      }
      for (const q of seen) known.set(q, result);
      return result;
    };
  }

  let preparedIn = null;
  let preparedOut = '';

  /**
   * The page with every comment, and the content of every script and style element, blanked to
   * spaces of the same length: offsets stay those of the page, and nothing in a comment is read.
   */
  function prepared(html) {
    const s = text(html);
    if (s === preparedIn) return preparedOut;
    let out = s;
    if (s.indexOf('<!--') !== -1 || /<(?:script|style)\b/i.test(s)) {
      const low = lowered(s);
      const parts = [];
      let at = 0;
      let from = 0;
      const nextComment = finder(low, '<!--', false);
      const nextScript = finder(low, '<script', true);
      const nextStyle = finder(low, '<style', true);
      const nextGt = finder(low, '>', false);
      const closers = { script: finder(low, '</script', true), style: finder(low, '</style', true) };
      for (;;) {
        const c = nextComment(from);
        const sc = nextScript(from);
        const st = nextStyle(from);
        let first = -1;
        let kind = '';
        for (const [pos, k] of [[c, 'comment'], [sc, 'script'], [st, 'style']]) {
          if (pos !== -1 && (first === -1 || pos < first)) {
            first = pos;
            kind = k;
          }
        }
        if (first === -1) break;
        let blankFrom;
        let blankTo;
        if (kind === 'comment') {
          const close = low.indexOf('-->', first + 4);
          if (close === -1) break;
          blankFrom = first;
          blankTo = close + 3;
        } else {
          const gt = nextGt(first);
          if (gt === -1) break;
          const close = closers[kind](gt + 1);
          if (close === -1) break;
          blankFrom = gt + 1;
          blankTo = close;
        }
        parts.push(s.slice(at, blankFrom), ' '.repeat(blankTo - blankFrom));
        at = blankTo;
        from = Math.max(blankTo, first + 1);
      }
      parts.push(s.slice(at));
      out = parts.join('');
    }
    preparedIn = s;
    preparedOut = out;
    return out;
  }

  /**
   * Every element `name` from its start tag through its closing tag, in page order, without
   * overlap. With `nested`, elements of the same name inside it are counted, so that a layout
   * table or a box inside a box does not end it early. `accept(startTag)` may refuse a start
   * tag, and scanning goes on right after it.
   * @returns {{start:number, open:number, close:number, end:number}[]} offsets: start tag, its end,
   *   the closing tag, the end of the closing tag
   */
  function elements(html, low, name, accept, limit, nested) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const nextClose = finder(low, '</' + name, true);
    const tagEnd = tagEndFinder(html);
    const nextGt = finder(low, '>', false);
    let unbalanced = false;
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = tagEnd(start);
      if (gt === -1) break;
      const open = gt + 1;
      if (accept && !accept(html.slice(start, open))) {
        from = open;
        continue;
      }
      let close = nextClose(open);
      if (close === -1) break;
      if (nested && !unbalanced) {
        let depth = 1;
        let at = open;
        let inner = nextOpen(at);
        let shut = close;
        for (;;) {
          if (shut === -1) {
            unbalanced = true;
            break;
          }
          if (inner !== -1 && inner < shut) {
            depth += 1;
            at = inner + 1;
            inner = nextOpen(at);
            continue;
          }
          depth -= 1;
          if (depth === 0) {
            close = shut;
            break;
          }
          at = shut + 1;
          shut = nextClose(at);
          if (inner !== -1 && inner < at) inner = nextOpen(at);
        }
      }
      const closeGt = nextGt(close);
      const end = closeGt === -1 ? html.length : closeGt + 1;
      out.push({ start, open, close, end });
      if (limit && out.length >= limit) break;
      from = end;
    }
    return out;
  }

  /** Every start tag `<name ...>` (whole word) through its end, in page order. */
  function startTags(html, low, name) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const tagEnd = tagEndFinder(html);
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = tagEnd(start);
      if (gt === -1) break;
      out.push(html.slice(start, gt + 1));
      from = gt + 1;
    }
    return out;
  }

  function isNameCode(c) {
    return isWordCode(c) || c === 45;
  }

  /**
   * Walks the attributes written `name = value` in a tag: value in double quotes, single quotes or
   * bare (up to white space or a greater-than sign). Calls `visit(name, rawValue, quote)`.
   */
  function scanAttributes(tag, visit) {
    const s = tag;
    const n = s.length;
    let i = 0;
    while (i < n) {
      if (!isNameCode(s.charCodeAt(i))) {
        i += 1;
        continue;
      }
      const nameStart = i;
      while (i < n && isNameCode(s.charCodeAt(i))) i += 1;
      const nameEnd = i;
      const k = skipBlanks(s, i);
      if (s.charCodeAt(k) !== 61 /* = */) {
        i = k;
        continue;
      }
      const v = skipBlanks(s, k + 1);
      const q = s[v];
      let value = null;
      let quote = '';
      if (q === '"' || q === "'") {
        const endQuote = s.indexOf(q, v + 1);
        if (endQuote !== -1) {
          value = s.slice(v + 1, endQuote);
          quote = q;
          i = endQuote + 1;
        }
      }
      if (value === null) {
        let e = v;
        while (e < n && !isBlankCode(s.charCodeAt(e)) && s.charCodeAt(e) !== 62) e += 1;
        if (e === v) {
          // "name=" with nothing after it carries no value.
          i = v;
          continue;
        }
        value = s.slice(v, e);
        i = e;
      }
      visit(s.slice(nameStart, nameEnd), value, quote);
    }
  }

  /** Whether a start tag carries `attr` with this value (in any quotes or none, case ignored). */
  function hasQuotedAttribute(tag, attr, value) {
    const want = lowered(text(value));
    let found = false;
    scanAttributes(tag, (name, raw) => {
      if (!found && lowered(name) === attr && lowered(decodeEntities(raw)) === want) found = true;
    });
    return found;
  }

  /** The decoded value of `attr` (the last one), in any quotes or none, or null. */
  function quotedAttribute(tag, attr) {
    let found = null;
    scanAttributes(tag, (name, raw) => {
      if (lowered(name) === attr) found = decodeEntities(raw);
    });
    return found;
  }

  /** Replaces every tag-free `<name...>...</name>` element by one space. */
  function dropElements(html, name) {
    const low = lowered(html);
    const found = elements(html, low, name);
    if (found.length === 0) return html;
    const parts = [];
    let at = 0;
    for (const e of found) {
      parts.push(html.slice(at, e.start), ' ');
      at = e.end;
    }
    parts.push(html.slice(at));
    return parts.join('');
  }

  // ---------------------------------------------------------------------------------------------
  // Tables

  /**
   * The tables of a page in one pass, as a browser builds them: rows and cells of each table
   * (cells and rows closed by the next one when their closing tags are missing, a nested table
   * kept apart from the rows around it), and every input with the table, row and cell that hold
   * it. Rows outside any table (a piece of a page) belong to a table of their own at index 0.
   */
  function tableModel(html) {
    const raw = text(html);
    if (modelIn === raw) return modelOut;
    const s = prepared(raw);
    const low = lowered(s);
    const tagEnd = tagEndFinder(s);
    const nextGt = finder(s, '>', false);
    const loose = { start: 0, open: 0, end: s.length, tag: '', rows: [], parent: null, inputs: [] };
    const tables = [loose];
    const allInputs = [];
    const stack = [{ table: loose, row: null, cell: null }];
    const top = () => stack[stack.length - 1];
    const closeCell = (level, at) => {
      if (level.cell) {
        level.cell.close = at;
        level.cell = null;
      }
    };
    const closeRow = (level, at) => {
      closeCell(level, at);
      if (level.row) {
        level.row.end = at;
        level.row = null;
      }
    };
    let i = 0;
    for (;;) {
      const lt = s.indexOf('<', i);
      if (lt === -1) break;
      let k = lt + 1;
      const closing = s.charCodeAt(k) === 47; /* / */
      if (closing) k += 1;
      let e = k;
      while (e < s.length && isAlnumCode(s.charCodeAt(e))) e += 1;
      if (e === k) {
        i = lt + 1;
        continue;
      }
      const name = low.slice(k, e);
      const gt = closing ? nextGt(e) : tagEnd(lt);
      if (gt === -1) break;
      const after = gt + 1;
      i = after;
      const level = top();
      if (!closing && name === 'table') {
        // Layout tables nest a few deep; past that a hostile page would make every cell hold the rest.
        if (stack.length > MAX_TABLE_DEPTH) continue;
        const table = { start: lt, open: after, end: s.length, tag: s.slice(lt, after), rows: [], parent: level, inputs: [] };
        table.cellOf = level.cell;
        tables.push(table);
        stack.push({ table, row: null, cell: null });
      } else if (closing && name === 'table') {
        if (stack.length > 1) {
          closeRow(level, lt);
          level.table.end = after;
          stack.pop();
        }
      } else if (name === 'tr') {
        closeRow(level, lt);
        if (!closing) {
          level.row = { start: lt, end: s.length, tag: s.slice(lt, after), cells: [], inputs: [], table: level.table };
          level.table.rows.push(level.row);
        } else {
          const last = level.table.rows[level.table.rows.length - 1];
          if (last && last.end === lt) last.end = after;
        }
      } else if (name === 'td' || name === 'th') {
        if (closing) {
          closeCell(level, lt);
        } else {
          closeCell(level, lt);
          if (!level.row) {
            level.row = { start: lt, end: s.length, tag: '', cells: [], inputs: [], table: level.table };
            level.table.rows.push(level.row);
          }
          level.cell = { name, tag: s.slice(lt, after), open: after, close: s.length };
          level.row.cells.push(level.cell);
        }
      } else if (!closing && name === 'input') {
        const input = { at: lt, tag: s.slice(lt, after), table: level.table, row: level.row, cell: level.cell };
        allInputs.push(input);
        level.table.inputs.push(input);
        if (level.row) level.row.inputs.push(input);
      } else if (closing && (name === 'tbody' || name === 'thead' || name === 'tfoot')) {
        closeRow(level, lt);
      }
    }
    // A table never closed ends its enclosing cell where it starts: what follows is its own.
    let shut = s.length;
    while (stack.length) {
      const level = stack.pop();
      closeRow(level, shut);
      shut = level.table.start;
    }
    modelIn = raw;
    modelOut = { s, raw, tables, inputs: allInputs };
    return modelOut;
  }

  const MAX_TABLE_DEPTH = 8;
  let modelIn = null;
  let modelOut = null;

  const inputAttributes = (input) => input.attrs || (input.attrs = attributes(input.tag));
  const cellText = (model, cell) => textOf(model.s.slice(cell.open, cell.close));
  const cellSpan = (cell, attr) => {
    const n = parseInt(text(attributes(cell.tag)[attr]), 10);
    return Number.isFinite(n) && n > 1 ? Math.min(n, 1000) : 1;
  };

  /** The first value of an input named `name` in a row, or null. */
  function rowValue(row, name) {
    for (const input of row.inputs) {
      const a = inputAttributes(input);
      if (a.name === name) return text(a.value);
    }
    return null;
  }

  /** A cell that heads a column: a `th`, or a `td` whose whole text is in bold. */
  function headingCell(model, cell) {
    if (cell.name === 'th') return true;
    const body = model.s.slice(cell.open, cell.close);
    if (textOf(body) === '') return true;
    const low = lowered(body);
    if (low.indexOf('<b') === -1 && low.indexOf('<strong') === -1) return false;
    return textOf(dropElements(dropElements(body, 'b'), 'strong')) === '';
  }

  /**
   * The columns of a table from its heading rows (th cells, or td cells all in bold, before the
   * first row of data), with colspan and rowspan: each column gets the titles over it, lower
   * case, from the top heading to the bottom one; data rows are the other rows.
   */
  function tableLayout(model, table) {
    const headRows = [];
    const dataRows = [];
    let thHeads = false;
    for (const row of table.rows) {
      // One cell over the whole table is a caption or a section line, never the columns' titles;
      // once titles are written in th, a bold line below them is no title either.
      const lone = row.cells.length === 1 && (row.cells[0].name !== 'th' || cellSpan(row.cells[0], 'colspan') > 1);
      const heading = row.cells.length > 0 && !lone && row.inputs.length === 0 &&
        row.cells.every((c) => (thHeads ? c.name === 'th' : headingCell(model, c))) &&
        row.cells.some((c) => cellText(model, c) !== '');
      if (heading && dataRows.length === 0) {
        headRows.push(row);
        if (row.cells.some((c) => c.name === 'th')) thHeads = true;
      } else if (!heading) {
        dataRows.push(row);
      }
    }
    const grid = [];
    const taken = [];
    headRows.forEach((row, r) => {
      taken[r] = taken[r] || [];
      let col = 0;
      for (const cell of row.cells) {
        while (taken[r][col]) col += 1;
        const span = cellSpan(cell, 'colspan');
        const down = Math.min(cellSpan(cell, 'rowspan'), headRows.length - r);
        const title = lowered(cellText(model, cell));
        for (let c = col; c < col + span; c += 1) {
          for (let d = r; d < r + down; d += 1) {
            taken[d] = taken[d] || [];
            taken[d][c] = true;
          }
          grid[c] = grid[c] || [];
          if (title && grid[c][grid[c].length - 1] !== title) grid[c].push(title);
        }
        col += span;
      }
    });
    const columns = Array.from({ length: grid.length }, (_, c) => {
      const titles = grid[c] || [];
      const leaf = titles.length ? titles[titles.length - 1] : '';
      return { leaf, whole: titles.join(' ') };
    });
    return { columns, dataRows };
  }

  /** The data cells of a row placed under the columns they stand in (colspan counted). */
  function placedCells(model, row) {
    const values = [];
    let col = 0;
    for (const cell of row.cells) {
      const span = cellSpan(cell, 'colspan');
      values[col] = cellText(model, cell);
      col += span;
    }
    return { values, width: col };
  }

  /** Finds columns by the start of their titles; each question is answered once per table. */
  function titleIndex(columns) {
    const known = new Map();
    const find = (names) => {
      const key = names.join('\u0000');
      let at = known.get(key);
      if (at === undefined) {
        at = columns.findIndex((c) => names.some((n) => c.leaf.startsWith(n) || c.whole.startsWith(n)));
        known.set(key, at);
      }
      return at;
    };
    find.exactly = (title) => {
      const key = '=' + title;
      let at = known.get(key);
      if (at === undefined) {
        at = columns.findIndex((c) => c.leaf === title);
        known.set(key, at);
      }
      return at;
    };
    find.count = columns.length;
    return find;
  }

  /** Reads a row's data cells by the titles of its columns (the first title that begins so). */
  function cellReader(columns, model, row) {
    const { values } = placedCells(model, row);
    const at = (i) => (i === -1 ? '' : text(values[i]));
    const read = (...names) => at(columns(names));
    read.exactly = (title) => at(columns.exactly(title));
    read.hasData = row.cells.length > 0;
    return read;
  }

  /**
   * Whether a row of a list is no record: a footer (totals, pages, "Successiva"), one cell over
   * the whole table, or the portal's "nothing found" line.
   */
  function notARecord(model, row, width) {
    const { values, width: used } = placedCells(model, row);
    const filled = values.filter((v) => v).length;
    if (row.cells.length <= 1 && width > 1) return true;
    if (used < width / 2 && filled <= 1) return true;
    const all = values.join(' ');
    return filled <= 2 && (PAGER.test(all) || /^\s*total/i.test(all) || NOTHING_FOUND.test(all));
  }

  const PAGER = /\bpagin[ae]\b|\bsuccessiv|\bprecedent|^\s*(?:[<>«»]+|\d+(?:\s+\d+)*)\s*$/i;


  // ---------------------------------------------------------------------------------------------
  // HTML helpers

  /**
   * Replaces character references: numeric ones by their code point, named ones from ENTITIES
   * (upper case when the name begins with a capital), unknown names left as written.
   * @param {string} value
   */
  function decodeEntities(value) {
    const s = text(value);
    if (s.indexOf('&') === -1) return s;
    return s.replace(/&(#\d+|#x[0-9a-f]+|\w+);/gi, (whole, ref) => {
      if (ref[0] === '#') {
        const hex = ref[1] === 'x' || ref[1] === 'X';
        const code = hex ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
        // A reference beyond Unicode would make fromCodePoint throw: leave it as written.
        return Number.isFinite(code) && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
      }
      const ch = ENTITIES.get(ref.toLowerCase());
      const first = ref.charCodeAt(0);
      if (ch !== undefined) return first >= 65 && first <= 90 ? ch.toUpperCase() : ch;
      // Any other name of the HTML table, as a browser reads it (names there are case-sensitive).
      const named = namedReference(ref);
      return named === undefined ? whole : named;
    });
  }

  function dropComments(s) {
    if (s.indexOf('<!--') === -1) return s;
    const parts = [];
    let at = 0;
    for (;;) {
      const open = s.indexOf('<!--', at);
      if (open === -1) break;
      const close = s.indexOf('-->', open + 4);
      if (close === -1) break;
      parts.push(s.slice(at, open), ' ');
      at = close + 3;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  function squareSups(s) {
    const low = lowered(s);
    if (low.indexOf('<sup') === -1) return s;
    const nextOpen = finder(low, '<sup', true);
    const nextGt = finder(low, '>', false);
    const parts = [];
    let at = 0;
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = nextGt(start);
      if (gt === -1) break;
      from = gt + 1;
      let i = skipBlanks(s, gt + 1);
      if (s[i] !== '2') continue;
      i = skipBlanks(s, i + 1);
      if (!low.startsWith('</sup', i)) continue;
      const j = skipBlanks(s, i + 5);
      if (s[j] !== '>') continue;
      parts.push(s.slice(at, start), '²');
      at = j + 1;
      from = at;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  function dropTags(s) {
    if (s.indexOf('<') === -1) return s;
    const parts = [];
    const tagEnd = tagEndFinder(s);
    let at = 0;
    for (;;) {
      const lt = s.indexOf('<', at);
      if (lt === -1) break;
      const gt = tagEnd(lt);
      if (gt === -1) break;
      parts.push(s.slice(at, lt), ' ');
      at = gt + 1;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  /**
   * The visible text of a piece of HTML on one line: comments and tags dropped, a `sup` holding 2
   * made ², references decoded, white space collapsed.
   * @param {string} html
   */
  function textOf(html) {
    let s = text(html);
    s = dropComments(s);
    s = squareSups(s);
    s = dropTags(s);
    s = decodeEntities(s);
    return s.replace(/\s+/g, ' ').trim();
  }

  /**
   * The attributes of a start tag, by lower-case name, values decoded; a later one wins.
   * @param {string} tag
   * @returns {Record<string,string>}
   */
  function attributes(tag) {
    const out = Object.create(null);
    scanAttributes(text(tag), (name, raw) => {
      out[lowered(name)] = decodeEntities(raw);
    });
    return out;
  }

  /**
   * The attribute maps of every input element, in page order.
   * @param {string} html
   */
  function inputs(html) {
    const s = prepared(html);
    return startTags(s, lowered(s), 'input').map(attributes);
  }

  /**
   * The (name, value) pairs of every hidden input with a name, in page order.
   * @param {string} html
   * @returns {[string,string][]}
   */
  function hiddenFields(html) {
    const out = [];
    for (const a of inputs(html)) {
      if (lowered(text(a.type)) === 'hidden' && a.name) out.push([a.name, text(a.value)]);
    }
    return out;
  }

  function firstValueOf(html, inputName) {
    for (const a of inputs(html)) if (a.name === inputName) return text(a.value);
    return null;
  }

  /**
   * The text of the first form named `name` (in double quotes, case ignored) through its closing
   * tag, or null.
   * @param {string} html
   * @param {string} name
   */
  function formOf(html, name) {
    const s = prepared(html);
    const found = elements(s, lowered(s), 'form', (tag) => hasQuotedAttribute(tag, 'name', name), 1, true);
    return found.length ? text(html).slice(found[0].start, found[0].end) : null;
  }

  /**
   * The options of the first select named `name`: `{value, text}` each; closing option tags are
   * optional. A missing select gives an empty list.
   * @param {string} html
   * @param {string} name
   */
  function selectOptions(html, name) {
    const s = prepared(html);
    const low = lowered(s);
    const found = elements(s, low, 'select', (tag) => hasQuotedAttribute(tag, 'name', name), 1);
    if (!found.length) return [];
    return optionsWithin(s, low, found[0]);
  }

  /** The options between a select's start tag and its closing tag. */
  function optionsWithin(s, low, select) {
    const { open, close } = select;
    const nextOption = finder(low, '<option', true);
    const nextOptionClose = finder(low, '</option', true);
    const tagEnd = tagEndFinder(s);
    const out = [];
    let from = open;
    for (;;) {
      const start = nextOption(from);
      if (start === -1 || start >= close) break;
      const gt = tagEnd(start);
      if (gt === -1 || gt >= close) break;
      const bodyStart = gt + 1;
      let end = close;
      const another = nextOption(bodyStart);
      if (another !== -1 && another < end) end = another;
      const closing = nextOptionClose(bodyStart);
      if (closing !== -1 && closing < end) end = closing;
      const a = attributes(s.slice(start, bodyStart));
      out.push({ value: text(a.value), text: textOf(s.slice(bodyStart, end)) });
      from = end === close ? close : Math.max(end, bodyStart);
    }
    return out;
  }

  /**
   * The text of every table row, start tag through closing tag, in order.
   * @param {string} html
   */
  function tableRows(html) {
    const model = tableModel(html);
    const rows = [];
    for (const table of model.tables) for (const row of table.rows) if (row.tag) rows.push(row);
    rows.sort((a, b) => a.start - b.start);
    return rows.map((row) => model.raw.slice(row.start, row.end));
  }

  /** Every row of every table with its model, in page order. */
  function modelRows(model) {
    const rows = [];
    for (const table of model.tables) for (const row of table.rows) rows.push(row);
    return rows.sort((a, b) => a.start - b.start);
  }

  function cellsOf(html, name) {
    const s = text(html);
    return elements(s, lowered(s), name).map((e) => ({
      tag: s.slice(e.start, e.open),
      body: s.slice(e.open, e.close),
    }));
  }

  /**
   * The row's cells that carry a `headers` attribute, by that attribute lower-cased; a later cell
   * with the same key wins.
   * @param {string} row
   * @returns {Record<string,string>}
   */
  function cellsByHeader(row) {
    const model = tableModel(row);
    const first = modelRows(model)[0];
    return first ? headedCells(model, first) : Object.create(null);
  }

  /** A row's td cells by their `headers` attribute, lower case: the whole value and each id in it. */
  function headedCells(model, row) {
    const out = Object.create(null);
    for (const cell of row.cells) {
      if (cell.name !== 'td') continue;
      const key = lowered(text(attributes(cell.tag).headers)).trim();
      if (!key) continue;
      const value = cellText(model, cell);
      out[key] = value;
      const ids = key.split(/\s+/);
      if (ids.length > 1) for (const id of ids) out[id] = value;
    }
    return out;
  }

  /** The page's text with scripts and styles left out. */
  function pageText(html) {
    return textOf(dropElements(dropElements(text(html), 'script'), 'style'));
  }

  function fromLastMark(pageTextValue, marks) {
    let at = -1;
    for (const mark of marks) at = Math.max(at, pageTextValue.lastIndexOf(mark));
    return at < 0 ? 0 : at;
  }

  /**
   * Up to 300 characters of what a page says about the outcome, from its last summary mark.
   * @param {string} html
   */
  function pageMessage(html) {
    const t = pageText(contentBlock(html));
    const at = fromLastMark(t, ['Riepilogo', "PROPRIETA'"]);
    return t.slice(at, at + 300);
  }

  const CONTENT_IDS = ['contenuto', 'content', 'corpo', 'main'];

  /** The page's content block (the element with the id contenuto, content…), past header and menu; else the page. */
  function contentBlock(html) {
    const s = prepared(html);
    const low = lowered(s);
    for (const id of CONTENT_IDS) {
      if (low.indexOf(id) === -1) continue;
      const tag = tagsHolding(s, low, id).find(([a, b]) => lowered(text(quotedAttribute(s.slice(a, b), 'id'))) === id);
      if (!tag) continue;
      let e = tag[0] + 1;
      while (e < low.length && isAlnumCode(low.charCodeAt(e))) e += 1;
      const name = low.slice(tag[0] + 1, e);
      const found = elements(s.slice(tag[0]), low.slice(tag[0]), name, null, 1, true);
      return found.length ? text(html).slice(tag[0], tag[0] + found[0].end) : text(html).slice(tag[0]);
    }
    return text(html);
  }

  /**
   * The portal's own error blocks (`div` with a class holding "errore"), up to 400 characters.
   * @param {string} html
   */
  function portalMessage(html) {
    const s = prepared(html);
    const low = lowered(s);
    const accept = (tag) => {
      const cls = quotedAttribute(tag, 'class');
      return cls !== null && ERROR_CLASS.test(cls);
    };
    const found = [];
    // Error blocks may be any element: look at each element name that carries such a class.
    const names = new Set();
    const nextError = finder(low, 'error', false);
    const tagEnd = tagEndFinder(s);
    for (let lt = low.indexOf('<'); lt !== -1;) {
      const gt = tagEnd(lt);
      if (gt === -1) break;
      const hit = nextError(lt);
      if (hit === -1) break;
      if (hit < gt) {
        let e = lt + 1;
        while (e < low.length && isAlnumCode(low.charCodeAt(e))) e += 1;
        if (e > lt + 1 && accept(s.slice(lt, gt + 1))) names.add(low.slice(lt + 1, e));
      }
      lt = low.indexOf('<', hit < gt ? gt + 1 : Math.max(gt + 1, low.lastIndexOf('<', hit)));
    }
    for (const name of names) {
      for (const e of elements(s, low, name, accept, 0, true)) found.push(e);
    }
    found.sort((a, b) => a.start - b.start);
    const texts = [];
    let until = -1;
    for (const e of found) {
      if (e.start < until) continue; // a block inside a block already read
      until = e.end;
      const t = textOf(s.slice(e.open, e.close));
      if (t) texts.push(t);
    }
    return texts.join(' ').slice(0, 400);
  }

  // The portal's error blocks: errore, errori, boxErrore, msgErrore, errore_txt, in any case.
  const ERROR_CLASS = /error[ei]/i;

  function titleOf(html, low) {
    const found = elements(html, low, 'title', null, 1);
    return found.length ? textOf(html.slice(found[0].open, found[0].close)) : '';
  }

  function formNames(html, low) {
    const names = [];
    for (const tag of startTags(html, low, 'form')) {
      const name = quotedAttribute(tag, 'name');
      if (name !== null) names.push(name);
    }
    return names.join(', ');
  }

  /**
   * The options of the select of offices: the one named so, else the select whose options are
   * offices ("… Territorio-XX").
   */
  function officeOptions(html, name) {
    return officeSelect(html, name).options;
  }

  /** The select of offices and the name its form sends it under. */
  function officeSelect(html, name) {
    const named = selectOptions(html, name);
    if (named.some((o) => officeOf(o.value))) return { name, options: named };
    const s = prepared(html);
    const low = lowered(s);
    for (const e of elements(s, low, 'select')) {
      const options = optionsWithin(s, low, e);
      if (options.some((o) => officeOf(o.value))) {
        return { name: text(attributes(s.slice(e.start, e.open)).name) || name, options };
      }
    }
    return { name, options: named };
  }

  /** The page's text without its title, menus and header, where a "nothing found" may stand. */
  function contentText(html) {
    const s = prepared(html);
    const low = lowered(s);
    const body = low.indexOf('<body');
    return pageText(dropElements(dropElements(body === -1 ? s : s.slice(body), 'title'), 'ul'));
  }

  /**
   * One line about a page nobody expected: title | form names | 600 characters of its text.
   * @param {string} html
   */
  function pageDigest(html) {
    const s = text(html);
    const low = lowered(s);
    const t = pageText(s);
    const at = fromLastMark(t, ['Elenco Immobili', 'Ricerca per immobile', 'Ufficio provinciale']);
    return [titleOf(s, low), formNames(s, low), t.slice(at, at + 600)].join(' | ');
  }

  /**
   * One line about any page, for the log: title | form names | the portal's error blocks.
   * @param {string} html
   */
  function pageSummary(html) {
    const s = text(html);
    const low = lowered(s);
    return [titleOf(s, low).slice(0, 80), formNames(s, low), portalMessage(s)].join(' | ');
  }

  /** The start and end of every tag whose text holds `needle` (lower case), in page order. */
  function tagsHolding(s, low, needle) {
    const out = [];
    const nextHit = finder(low, needle, false);
    const tagEnd = tagEndFinder(s);
    let lt = low.indexOf('<');
    while (lt !== -1) {
      const gt = tagEnd(lt);
      if (gt === -1) break;
      const hit = nextHit(lt);
      if (hit === -1) break;
      if (hit < gt) {
        out.push([lt, gt + 1]);
        lt = low.indexOf('<', gt + 1);
      } else {
        // Skip to the last tag start before the next hit: tags between hold no needle.
        const before = low.lastIndexOf('<', hit);
        lt = before > lt ? before : low.indexOf('<', gt + 1);
      }
    }
    return out;
  }

  /**
   * The fiscal code or VAT number shown in the header of the reserved area, upper case, or null:
   * in the element with the id user-info, the first bold text that is such a code.
   * @param {string} html
   */
  function userCode(html) {
    const s = prepared(html);
    const low = lowered(s);
    const found = tagsHolding(s, low, 'user-info').find(([a, b]) => quotedAttribute(s.slice(a, b), 'id') === 'user-info');
    if (!found) return null;
    const headerStart = found[1];
    const close = finder(low, '</p', true)(headerStart);
    if (close === -1) return null;
    const header = s.slice(headerStart, close);
    const hlow = lowered(header);
    for (const name of ['strong', 'b']) {
      for (const e of elements(header, hlow, name)) {
        const content = textOf(header.slice(e.open, e.close));
        if (/^(?:[A-Za-z0-9]{16}|\d{11})$/.test(content)) return content.toUpperCase();
      }
    }
    return null;
  }

  /**
   * The amount written after "Euro:" as the portal writes it ("5.906,30"), or empty.
   * @param {string} value
   */
  function amount(value) {
    const s = text(value);
    let from = 0;
    for (;;) {
      const euro = s.indexOf('Euro', from);
      const sign = s.indexOf('\u20ac', from);
      const at = euro === -1 ? sign : sign === -1 ? euro : Math.min(euro, sign);
      if (at === -1) return '';
      let i = at + (at === sign ? 1 : 4);
      if (at !== sign && s[i] === ':') i += 1;
      i = skipBlanks(s, i);
      const start = i;
      while (i < s.length && /[\d.,]/.test(s[i])) i += 1;
      if (i > start) return s.slice(start, i);
      from = at + 1;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Records shared by the services

  /** Numbers of sheets, parcels, subs and zones without leading zeros, keeping one character. */
  function sameNumber(value) {
    const s = text(value).trim();
    let i = 0;
    while (i < s.length - 1 && s[i] === '0') i += 1;
    return s.slice(i);
  }

  /** "BER/5" is the urban section "BER" and the sheet "5". */
  function splitSheet(sheet) {
    const s = text(sheet);
    const at = s.indexOf('/');
    return at === -1 ? { urban: '', sheet: s } : { urban: s.slice(0, at), sheet: s.slice(at + 1) };
  }

  /**
   * An office from the value of an option ("AGRIGENTO Territorio-AG"), or null.
   * @param {string} value
   */
  function officeOf(value) {
    if (typeof value !== 'string') return null;
    const tail = ' Territorio-';
    const n = value.length;
    if (n < tail.length + 2) return null;
    if (value.slice(n - 2 - tail.length, n - 2) !== tail) return null;
    const code = value.slice(n - 2);
    if (!/^[A-Z]{2}$/.test(code)) return null;
    return { value, code, name: value.slice(0, n - 2 - tail.length) };
  }

  /**
   * A municipality from a form value: "code#name#1" (sections when the third part is "1").
   * @param {string} value
   */
  function municipalityOf(value) {
    const v = text(value);
    const parts = v.split('#');
    return { value: v, code: parts[0], name: text(parts[1]), hasSections: parts[2] === '1' };
  }

  function normalCategory(value) {
    const m = /^([A-Fa-f])\/?0*(\d{1,2})$/.exec(value);
    return m ? m[1].toUpperCase() + '/' + sameNumber(m[2]) : value;
  }

  /** A row of units made into a property, within the context of the search. */
  function unitOf(read, ctx) {
    const registry = text(ctx.registry);
    const unit = {
      registry,
      ownership: '',
      municipality: text(ctx.municipality),
      section: text(ctx.section),
      sheet: ctx.sheetLabel ? text(ctx.sheetLabel) : read('foglio'),
      parcel: read('particella'),
      sub: read('sub'),
      provinceCode: text(ctx.provinceCode),
      provinceName: text(ctx.provinceName),
    };
    if (/soppress/i.test(read('partita'))) unit.suppressed = true;
    if (registry === 'T') {
      unit.quality = read('qualit');
      unit.class = read('classe');
      // A surface under a grouped heading comes in three columns: hectares, ares, centiares.
      unit.area = read.exactly('ha') !== '' || read.exactly('are') !== ''
        ? (read.exactly('ha').trim() + pad2(read.exactly('are')) + pad2(read.exactly('ca'))).replace(/\D+/g, '').replace(/^0+/, '')
        : read('superficie', 'ha are ca').replace(/\D+/g, '');
      unit.landIncome = amount(read('reddito dominicale', 'dominicale'));
      unit.farmIncome = amount(read('reddito agrario', 'agrario'));
    } else {
      unit.address = read('indirizzo');
      unit.zone = sameNumber(read('zona'));
      unit.category = normalCategory(read('categoria'));
      unit.class = read('classe');
      unit.size = read('consistenza');
      unit.income = amount(read('rendita'));
    }
    return unit;
  }

  function unitContext(registry, municipalityValue, section, office, sheet) {
    const s = text(sheet);
    return {
      registry: text(registry),
      municipality: text(text(municipalityValue).split('#')[1]),
      section: text(section),
      provinceCode: office.code,
      provinceName: office.name,
      sheetLabel: s.indexOf('/') !== -1 ? s : '',
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Search by subject: parsers

  /**
   * The subjects of a page of the search by subject.
   * @param {string} html
   */
  function parseSubjects(html) {
    const out = [];
    const model = tableModel(html);
    for (const row of modelRows(model)) {
      const id = rowValue(row, 'idSoggSelez');
      if (id === null) continue;
      const cells = headedCells(model, row);
      const present = ['header2', 'header3', 'header4', 'header5', 'header6']
        .filter((k) => k in cells)
        .map((k) => cells[k]);
      if (present.length === 5) {
        out.push({
          id,
          kind: 'person',
          name: (present[0] + ' ' + present[1]).trim(),
          birthPlace: present[2],
          birthDate: present[3],
          code: present[4],
        });
      } else if (present.length < 3) {
        // A choice without the cells that name its subject: reading it would give an empty record.
        fail('UNEXPECTED_PAGE', pageDigest(html));
      } else {
        out.push({ id, kind: 'company', name: text(present[0]), seat: text(present[1]), code: text(present[2]) });
      }
    }
    return out;
  }

  /**
   * The provinces of a subject: `{value, code, name}` from each choice `codProvincia`.
   * @param {string} html
   */
  function parseProvinces(html) {
    const out = [];
    for (const row of modelRows(tableModel(html))) {
      const value = rowValue(row, 'codProvincia');
      if (value === null) continue;
      const comma = value.indexOf(',');
      out.push({
        value,
        code: (comma === -1 ? value : value.slice(0, comma)).trim(),
        name: comma === -1 ? '' : value.slice(comma + 1).trim(),
      });
    }
    return out;
  }

  function firstToken(s, mark, blanksRequired) {
    let from = 0;
    for (;;) {
      const at = s.indexOf(mark, from);
      if (at === -1) return '';
      from = at + 1;
      const i = skipBlanks(s, at + mark.length);
      if (blanksRequired && i === at + mark.length) continue;
      let e = i;
      while (e < s.length && !isBlankCode(s.charCodeAt(e))) e += 1;
      if (e > i) return s.slice(i, e);
    }
  }

  /** Splits "ROMA Sez. A" at the blank before "Sez" (and its optional full stop). */
  function splitSection(value) {
    const s = text(value);
    const pieces = [];
    let at = 0;
    let from = 0;
    for (;;) {
      const hit = s.indexOf('Sez', from);
      if (hit === -1) break;
      from = hit + 1;
      if (hit === 0 || !isBlankCode(s.charCodeAt(hit - 1))) continue;
      let b = hit - 1;
      while (b > at && isBlankCode(s.charCodeAt(b - 1))) b -= 1;
      pieces.push(s.slice(at, b));
      at = hit + 3 + (s[hit + 3] === '.' ? 1 : 0);
      from = at;
    }
    pieces.push(s.slice(at));
    return { municipality: pieces[0].trim(), section: text(pieces[1]).trim() };
  }

  /**
   * The properties of a subject in a province, without province and subject fields.
   * @param {string} html
   * @param {string} registry
   */
  function parseProperties(html, registry) {
    const out = [];
    const reg = text(registry);
    const model = tableModel(html);
    for (const row of modelRows(model)) {
      const c = headedCells(model, row);
      if (!('titolarita' in c) || !('fgl' in c)) continue;
      const cell = (k) => text(c[k]);
      const where = splitSection(cell('sez'));
      const p = {
        registry: reg,
        ownership: cell('titolarita'),
        municipality: where.municipality,
        section: where.section,
        sheet: cell('fgl'),
        parcel: cell('part'),
        sub: cell('sub'),
      };
      if (reg === 'T') {
        p.quality = cell('qualita');
        p.class = cell('classe');
        p.area = cell('consis');
        p.landIncome = amount(cell('redditodominicale'));
        p.farmIncome = amount(cell('redditoagrario'));
      } else {
        p.address = cell('indirizzo');
        p.zone = firstToken(cell('zona'), 'Zona', true);
        p.category = firstToken(cell('zona'), 'Cat.', false);
        p.class = cell('classe');
        p.size = cell('consistenza');
        p.income = amount(cell('rendita'));
      }
      out.push(p);
    }
    return out;
  }

  /**
   * A reader of the value that follows a label: blanks, no-break spaces and a few tags (the end of
   * the label's element, the next cell, a span) are passed over, up to the first text or, with
   * `bold`, the first b or strong start tag. Answers its index, or -1. Labels that share one
   * far-away tag end are read past it once.
   */
  function valueFinder(s, low) {
    const tagEnd = tagEndFinder(s);
    const after = new Map();
    const isTag = (i, name) => low.startsWith('<' + name, i) && !isNameCode(low.charCodeAt(i + 1 + name.length));
    return (i, bold) => {
      const passed = [];
      let result = -1;
      for (let tags = 0; ; ) {
        if (after.has(i)) {
          result = after.get(i);
          break;
        }
        passed.push(i);
        const j = skipBlanks(s, i);
        if (low.startsWith('&nbsp;', j) || low.startsWith('&#160;', j)) {
          i = j + 6;
          continue;
        }
        if (s[j] !== '<' || tags >= 8 || (bold && (isTag(j, 'b') || isTag(j, 'strong')))) {
          result = s[j] === '<' && tags >= 8 && !bold ? -1 : j;
          break;
        }
        const gt = tagEnd(j);
        if (gt === -1) break;
        i = gt + 1;
        tags += 1;
      }
      for (const at of passed) after.set(at, result);
      return result;
    };
  }

  /**
   * The date of the last update of the register ("Ult.Aggiornamento: <span>dd/mm/yyyy", the label
   * and the date in one element or in two cells), or empty.
   * @param {string} html
   */
  function parseUpdatedAt(html) {
    const s = prepared(html);
    const mark = 'Ult.Aggiornamento:';
    const valueAt = valueFinder(s, lowered(s));
    let from = 0;
    for (;;) {
      const at = s.indexOf(mark, from);
      if (at === -1) return '';
      from = at + 1;
      const j = valueAt(at + mark.length, false);
      if (j === -1) continue;
      let e = j;
      while (e < s.length && /[\d/]/.test(s[e])) e += 1;
      if (e > j) return s.slice(j, e);
    }
  }

  // ---------------------------------------------------------------------------------------------
  // SISTER: parsers

  /**
   * The units of a SISTER search: the table after "Elenco Immobili", rows with a choice visImmSel.
   * @param {string} html
   * @param {{registry:string, municipality:string, section:string, provinceCode:string,
   *   provinceName:string, sheetLabel:string}} context
   */
  function parseUnits(html, context) {
    const model = tableModel(html);
    // The list is the table of the choice buttons, not a layout table around a hidden copy of one.
    const choices = model.inputs.filter((i) => inputAttributes(i).name === 'visImmSel' && i.row);
    const holder = choices.find((i) => lowered(text(inputAttributes(i).type)) !== 'hidden') || choices[0];
    if (!holder) return [];
    const table = holder.table;
    const { columns, dataRows } = tableLayout(model, table);
    const find = titleIndex(columns);
    const ctx = context || {};
    if (find(['particella']) === -1 || (!ctx.sheetLabel && find(['foglio']) === -1)) {
      fail('UNEXPECTED_PAGE', pageDigest(html));
    }
    const out = [];
    for (const row of dataRows) {
      if (!row.inputs.some((i) => inputAttributes(i).name === 'visImmSel' && lowered(text(inputAttributes(i).type)) !== 'hidden')) {
        continue;
      }
      out.push(unitOf(cellReader(find, model, row), ctx));
    }
    return out;
  }

  /**
   * The requests of the last days: rows with a choice item_selected.
   * @param {string} html
   */
  function parseRequests(html) {
    const model = tableModel(html);
    const out = [];
    const layouts = new Map();
    for (const row of modelRows(model)) {
      const id = rowValue(row, 'item_selected');
      if (id === null) continue;
      let layout = layouts.get(row.table);
      if (!layout) {
        const { columns } = tableLayout(model, row.table || model.tables[0]);
        const find = titleIndex(columns);
        const at = { requestedAt: find(['data']), subject: find(['oggetto', 'descrizione']), status: find(['stato']) };
        // Without headings the portal's order holds: choice, date, subject, state.
        if (columns.length === 0) layout = { requestedAt: 1, subject: 2, status: 3 };
        else if (at.requestedAt === -1 || at.subject === -1 || at.status === -1) fail('UNEXPECTED_PAGE', pageDigest(html));
        else layout = at;
        layouts.set(row.table, layout);
      }
      const { values } = placedCells(model, row);
      out.push({
        id,
        requestedAt: text(values[layout.requestedAt]),
        subject: text(values[layout.subject]),
        status: text(values[layout.status]),
      });
    }
    return out;
  }

  /**
   * The choice value of the one unit of a form of units that fits the property, or null.
   * @param {string} form
   * @param {{sub?:string}} property
   */
  function pickUnit(form, property) {
    const kept = fittingUnits(form, property);
    return kept.length === 1 ? kept[0] : null;
  }

  /** The distinct choice values of a form of units whose sub is the property's and that still exist. */
  function fittingUnits(form, property) {
    const distinct = new Set();
    for (const a of inputs(form)) {
      if (a.name === 'visImmSel' && a.value !== undefined) distinct.add(a.value);
    }
    const values = Array.from(distinct);
    const sub = sameNumber(property && property.sub);
    const kept = values.filter((v) => {
      const parts = v.split('#');
      return sameNumber(parts[7]) === sub && !/soppress/i.test(text(parts[6]));
    });
    return kept;
  }

  const sameName = (a, b) => text(a).trim().toUpperCase() === text(b).trim().toUpperCase();

  const SUBJECT_LABELS = ['SEZ.URB.', 'SEZ.', 'FG.', 'PART.', 'SUB.'];

  /**
   * The parts of a request's subject, read token by token: "IMMOBILE: [SEZ. A] [SEZ.URB. CHI] FG.
   * 261 PART. 92 [SUB. 7] DI MILANO [(MI)]" or "MAPPA: PADOVA(PD) [SEZ. …] FG. 87 PART. 142".
   * Null when a label comes twice or a value is missing: such a subject names no one property.
   */
  function subjectParts(subject) {
    const tokens = text(subject).replace(/\(/g, ' (').split(/\s+/).filter(Boolean);
    const parts = { head: '', name: '', province: '', map: false };
    let i = 0;
    if (tokens.length && /:$/.test(tokens[0])) {
      parts.head = tokens[0].toUpperCase();
      i = 1;
    } else if (tokens.length > 1 && tokens[1] === ':') {
      parts.head = tokens[0].toUpperCase() + ':';
      i = 2;
    }
    parts.map = parts.head === 'MAPPA:';
    if (parts.map) {
      const name = [];
      while (i < tokens.length && !/^\([A-Za-z]{2}\)$/.test(tokens[i])) {
        if (SUBJECT_LABELS.some((l) => tokens[i].toUpperCase().startsWith(l))) return null;
        name.push(tokens[i]);
        i += 1;
      }
      if (i === tokens.length || !name.length) return null;
      parts.name = name.join(' ');
      parts.province = tokens[i].slice(1, 3).toUpperCase();
      i += 1;
    }
    for (; i < tokens.length; i += 1) {
      const up = tokens[i].toUpperCase();
      if (!parts.map && up === 'DI') {
        let rest = tokens.slice(i + 1);
        const last = rest[rest.length - 1];
        if (rest.length > 1 && /^\([A-Za-z]{2}\)$/.test(last)) {
          parts.province = last.slice(1, 3).toUpperCase();
          rest = rest.slice(0, -1);
        }
        parts.name = rest.join(' ');
        break;
      }
      const label = SUBJECT_LABELS.find((l) => up.startsWith(l));
      if (!label || label in parts) return null;
      let value = tokens[i].slice(label.length);
      if (value === '') {
        i += 1;
        value = tokens[i];
        if (value === undefined || SUBJECT_LABELS.some((l) => value.toUpperCase().startsWith(l))) return null;
      }
      parts[label] = value;
    }
    if (!parts.name || parts['FG.'] === undefined || parts['PART.'] === undefined) return null;
    if (parts.map && parts['SUB.'] !== undefined) return null;
    return parts;
  }

  /**
   * Whether a request of the last days is about a property (maps: about its parcel): the same
   * municipality (its province, when written, the property's), sheet, parcel and sub, and the
   * same census and urban sections, so that a request of another section is never taken.
   * @param {{subject:string}} request
   * @param {{municipality?:string, provinceCode?:string, section?:string, sheet?:string, parcel?:string, sub?:string}} property
   */
  function requestMatches(request, property, named) {
    const parts = subjectParts(request && request.subject);
    if (parts === null) return false;
    const p = property || {};
    const where = splitSheet(p.sheet);
    const province = text(p.provinceCode).trim().toUpperCase();
    if (!sameName(parts.name, p.municipality)) return false;
    if (parts.province && province && parts.province !== province) return false;
    // A request is reused only when its subject names the property's sections; the one just sent,
    // told by being new, may leave them out (`named` false) but never names others.
    const section = text(parts['SEZ.']);
    if (!(named === false && section === '') && !sameName(section, text(p.section))) return false;
    // The land registry, where maps are drawn, has no urban sections: a map names one only if any.
    const urban = text(parts['SEZ.URB.']);
    if (!((parts.map || named === false) && urban === '') && !sameName(urban, where.urban)) return false;
    if (sameNumber(parts['FG.']) !== sameNumber(where.sheet) || sameNumber(parts['PART.']) !== sameNumber(p.parcel)) {
      return false;
    }
    return parts.map || sameNumber(parts['SUB.']) === sameNumber(p.sub);
  }

  /** Whether a request is a visura of this kind for this property. */
  function aboutVisura(request, kind, property, named) {
    const subject = text(request.subject);
    const isMap = /^\s*MAPPA/i.test(subject);
    if (isMap !== (kind === 'map')) return false;
    if (!requestMatches(request, property, named)) return false;
    if (isMap) return true;
    if (/^\s*STOR/i.test(subject)) return kind === 'historySummary' || kind === 'historyFull';
    return kind === 'current';
  }

  const isReady = (request) => /Disponibile|Prelevata/i.test(text(request.status));
  const requestNumber = (id) => text(id).split('#')[0];

  // ---------------------------------------------------------------------------------------------
  // Public service: parsers

  /**
   * The office and the municipality's code of a page of results of the public service, or null.
   * @param {string} html
   */
  function publicPage(html) {
    const s = prepared(html);
    const low = lowered(s);
    const valueAt = valueFinder(s, low);
    const nextClose = { b: finder(low, '</b', true), strong: finder(low, '</strong', true) };
    const tagEnd = tagEndFinder(s);
    // The value after a label: the text of a bold element, or with `plain` the text up to a tag.
    const valueAfter = (i, plain, names) => {
      const j = valueAt(i, true);
      if (j === -1) return null;
      for (const name of names) {
        if (!low.startsWith('<' + name, j) || isNameCode(low.charCodeAt(j + 1 + name.length))) continue;
        const gt = tagEnd(j);
        if (gt === -1) return null;
        const close = nextClose[name](gt + 1);
        return close === -1 ? null : s.slice(gt + 1, close);
      }
      if (!plain) return null;
      const lt = s.indexOf('<', j);
      return s.slice(j, lt === -1 ? s.length : lt);
    };
    const labelled = (label, plain, names, accept) => {
      for (let from = 0; ;) {
        const at = low.indexOf(label, from);
        if (at === -1) return null;
        from = at + label.length;
        const body = valueAfter(at + label.length, plain, names);
        if (body === null) continue;
        const value = accept(body);
        if (value !== null) return value;
      }
    };
    const office = labelled('ufficio provinciale di:', false, ['b', 'strong'], (body) => textOf(body));
    if (office === null) return null;
    // The portal writes the municipality's code in a strong element.
    const code = labelled('codice:', false, ['strong'], (body) => {
      const t = decodeEntities(body).trim();
      return /^[A-Za-z0-9]+$/.test(t) && t.length <= 8 ? t : null;
    });
    return code === null ? null : { office, code };
  }

  const pad2 = (v) => text(v).trim().padStart(2, '0');

  /**
   * The units of the table "elencoPregeo" of the public service.
   * @param {string} html
   * @param {{registry:string, municipality:string, section:string, provinceCode:string,
   *   provinceName:string, sheetLabel:string}} context
   */
  function parsePublicUnits(html, context) {
    const model = tableModel(html);
    const ctx = context || {};
    let table = model.tables.find((t) => quotedAttribute(t.tag, 'id') === 'elencoPregeo');
    if (!table) return [];
    const { columns, dataRows } = tableLayout(model, table);
    const titles = columns.map((c) => c.leaf);
    const land = text(ctx.registry) === 'T';
    const wholeParcel = !land && !columns.some((c) => c.leaf.startsWith('categoria') || c.whole.startsWith('categoria'));
    const find = titleIndex(columns);
    if (dataRows.length && (find(['particella']) === -1 || (!ctx.sheetLabel && find(['foglio']) === -1))) {
      fail('UNEXPECTED_PAGE', pageDigest(html));
    }
    const out = [];
    for (const row of dataRows) {
      if (notARecord(model, row, titles.length)) continue;
      const read = cellReader(find, model, row);
      if (!read.hasData || read('particella') === '') continue;
      const unit = unitOf(read, ctx);
      if (land) {
        const digits = (read.exactly('ha').trim() + pad2(read.exactly('are')) + pad2(read.exactly('ca')))
          .replace(/\D+/g, '');
        unit.area = digits.replace(/^0+/, '');
      } else if (wholeParcel) {
        unit.partial = true;
        if (!unit.address) unit.suppressed = true;
      }
      out.push(unit);
    }
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // Transport and encoding

  function encodePart(value) {
    let out = '';
    for (const ch of text(value)) {
      const c = ch.codePointAt(0);
      if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) ||
        c === 42 || c === 45 || c === 46 || c === 95) out += ch;
      else if (c === 32) out += '+';
      else if (c < 256) out += '%' + (c < 16 ? '0' : '') + c.toString(16).toUpperCase();
      else out += '%3F';
    }
    return out;
  }

  /**
   * The body of a form post, ISO-8859-1 percent-encoded, pairs in the order given.
   * @param {[string, unknown][]} fields
   */
  function encodeForm(fields) {
    return (fields || []).map(([name, value]) => encodePart(name) + '=' + encodePart(value)).join('&');
  }

  const B64_CODES = Array.from('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/', (c) => c.charCodeAt(0));
  // Two Base64 characters for every 12 bits, stored so that a 16-bit write puts them in text order.
  const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  const B64_PAIRS = new Uint16Array(4096);
  for (let i = 0; i < 4096; i += 1) {
    const first = B64_CODES[i >> 6];
    const second = B64_CODES[i & 63];
    B64_PAIRS[i] = LITTLE_ENDIAN ? first | (second << 8) : (first << 8) | second;
  }

  function asBytes(bytes) {
    if (bytes instanceof ArrayBuffer || Object.prototype.toString.call(bytes) === '[object ArrayBuffer]') {
      return new Uint8Array(bytes);
    }
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return Uint8Array.from(bytes || []);
  }

  /** One character for every byte (ISO-8859-1), in slices small enough for any argument limit. */
  function charText(codes, length) {
    let out = '';
    for (let i = 0; i < length; i += 8192) {
      out += String.fromCharCode.apply(null, codes.subarray(i, Math.min(length, i + 8192)));
    }
    return out;
  }

  let asciiDecoder = null;

  function asciiText(codes, length) {
    if (asciiDecoder === null) {
      asciiDecoder = typeof root.TextDecoder === 'function' ? new root.TextDecoder() : false;
    }
    return asciiDecoder ? asciiDecoder.decode(codes.subarray(0, length)) : charText(codes, length);
  }

  /**
   * Standard Base64 with padding. The platform's own encoder where there is one (Node's Buffer; a
   * page's Uint8Array toBase64, many times quicker there than btoa over binary strings, whose
   * making costs more than the table below), else built here from the table.
   * @param {Uint8Array|ArrayBuffer|number[]} input
   */
  function toBase64(input) {
    const bytes = asBytes(input);
    const Buffer = root.Buffer;
    if (typeof Buffer === 'function' && typeof Buffer.from === 'function') {
      return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    }
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    return tableBase64(bytes);
  }

  /**
   * Standard Base64 with padding, built in pieces of 32,768 bytes (the few bytes that do not fill
   * a group of three at the end of a piece are carried into the next).
   * @param {Uint8Array} bytes
   */
  function tableBase64(bytes) {
    const n = bytes.length;
    const pieces = [];
    // Room for one piece plus a carried group and the padded end, in whole 16-bit pairs.
    const codes = new Uint8Array((Math.ceil((BASE64_PIECE + 2) / 3) + 1) * 4);
    const pairs = new Uint16Array(codes.buffer);
    let pos = 0;
    for (let pieceEnd = Math.min(n, BASE64_PIECE); pos < n; pieceEnd = Math.min(n, pieceEnd + BASE64_PIECE)) {
      let p = 0;
      while (pos + 3 <= pieceEnd) {
        const v = (bytes[pos] << 16) | (bytes[pos + 1] << 8) | bytes[pos + 2];
        pairs[p] = B64_PAIRS[v >> 12];
        pairs[p + 1] = B64_PAIRS[v & 4095];
        p += 2;
        pos += 3;
      }
      let o = p * 2;
      if (pieceEnd === n && pos < n) {
        const rest = n - pos;
        const v = (bytes[pos] << 16) | (rest === 2 ? bytes[pos + 1] << 8 : 0);
        codes[o] = B64_CODES[v >> 18];
        codes[o + 1] = B64_CODES[(v >> 12) & 63];
        codes[o + 2] = rest === 2 ? B64_CODES[(v >> 6) & 63] : 61;
        codes[o + 3] = 61;
        o += 4;
        pos = n;
      }
      pieces.push(asciiText(codes, o));
    }
    return pieces.join('');
  }

  /**
   * A security-code image as a data URL ("image/jpeg" when the answer names no media type).
   * @param {{bytes: Function}} http
   * @param {string} [path]
   */
  async function captchaImage(http, path) {
    const answer = await http.bytes(path || SISTER_CAPTCHA);
    const type = text(answer && answer.contentType) || 'image/jpeg';
    return 'data:' + type + ';base64,' + toBase64(answer.bytes);
  }

  // Bytes 0x80-0x9F as windows-1252 has them (WHATWG); the five it leaves unassigned stay as they are.
  const CP1252 = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
    '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

  /**
   * Decodes a page as windows-1252, the charset the portal's label "iso-8859-1" means. Some
   * platforms' decoders for that label give plain ISO-8859-1, so the C1 range is mapped here.
   * @param {Uint8Array} input
   * @param {{decode: Function}|null} [decoder] a TextDecoder for "iso-8859-1", when there is one
   */
  function decodeWindows1252(input, decoder) {
    const bytes = asBytes(input);
    const s = decoder ? decoder.decode(bytes) : charText(bytes, bytes.length);
    return s.replace(/[\x80-\x9f]/g, (c) => CP1252[c.charCodeAt(0) - 0x80]);
  }

  /** The charset a page is written in: its Content-Type's, else its meta's, else windows-1252. */
  function pageCharset(bytes, contentTypeHeader) {
    const fromHeader = /;\s*charset\s*=\s*["']?([\w.:-]+)/i.exec(text(contentTypeHeader));
    if (fromHeader) return fromHeader[1].toLowerCase();
    // The meta must stand near the top (the first 1024 bytes), as a browser looks for it.
    const head = charText(bytes.subarray(0, Math.min(bytes.length, 1024)), Math.min(bytes.length, 1024));
    const meta = /<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([\w.:-]+)/i.exec(head);
    return meta ? meta[1].toLowerCase() : 'windows-1252';
  }

  const LATIN = /^(?:iso-?8859-1|iso_8859-1|latin-?1|l1|windows-1252|cp1252|x-cp1252|us-ascii|ascii|iso-ir-100|cp819|ibm819)$/;

  /**
   * The text of a page from its bytes in the charset it is sent in; the portal's own
   * "iso-8859-1" is read as windows-1252, as browsers do.
   * @param {Uint8Array|ArrayBuffer} input
   * @param {string} [contentTypeHeader] the whole Content-Type of the answer
   * @param {object} [scope] where TextDecoder is found
   */
  function decodePage(input, contentTypeHeader, scope) {
    const bytes = asBytes(input);
    const charset = pageCharset(bytes, contentTypeHeader);
    const Decoder = (scope || root).TextDecoder;
    const native = typeof Decoder === 'function';
    if (!LATIN.test(charset) && native) {
      let decoder = null;
      try {
        decoder = new Decoder(charset);
      } catch (_unknownLabel) {
        // A label no decoder knows: the portal's usual charset is the best guess left.
      }
      if (decoder) return decoder.decode(bytes);
    }
    return decodeWindows1252(bytes, native ? new Decoder('iso-8859-1') : null);
  }

  function failureText(err) {
    if (err && err.message !== undefined && err.message !== null) return String(err.message);
    return String(err);
  }

  /**
   * The transport of the page: same-origin fetches with the page's cookies.
   * @param {object} [scope] the window (fetch, location, navigator, TextDecoder)
   */
  function browserHttp(scope) {
    const win = scope || root;
    const decode = (answer) => decodePage(answer.bytes, answer.charsetHeader, win);

    // The page's own origin, as the browser has it: never the document's base, which a tag of the
    // page could point elsewhere.
    const pageOrigin = () => text(win.location && win.location.origin).toLowerCase();

    async function send(path, fields) {
      const origin = pageOrigin();
      if (!/^https?:\/\/[^/?#]+$/.test(origin)) throw new EngineError('UNEXPECTED_PAGE', origin);
      // A path of the origin only: "//host/…" would name another host.
      if (!/^\/(?!\/)/.test(text(path))) throw new EngineError('ENGINE', 'not a path: ' + text(path));
      const address = origin + path;
      // Same origin only: a redirect to another origin fails the request instead of being followed.
      const init = { credentials: 'include', redirect: 'follow', mode: 'same-origin' };
      if (fields !== undefined && fields !== null) {
        init.method = 'POST';
        init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
        init.body = encodeForm(fields);
      } else {
        init.method = 'GET';
      }
      // A service worker of the page would read every request and answer in its place.
      const workers = win.navigator && win.navigator.serviceWorker;
      if (workers && workers.controller) throw new EngineError('UNEXPECTED_PAGE', 'service worker');
      let response;
      try {
        response = await win.fetch(address, init);
      } catch (err) {
        const offline = win.navigator && win.navigator.onLine === false;
        throw new EngineError(offline ? 'OFFLINE' : 'SESSION', failureText(err));
      }
      const finalUrl = text(response.url);
      if (finalUrl) {
        const m = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)/i.exec(finalUrl);
        const answerOrigin = m ? (m[1] + '://' + m[2].slice(m[2].lastIndexOf('@') + 1)).toLowerCase() : '';
        if (!m || answerOrigin !== origin || /login/i.test(m[3])) throw new EngineError('SESSION', finalUrl);
      }
      if (response.status < 200 || response.status > 299) throw new EngineError('HTTP', String(response.status));
      const bytes = new Uint8Array(await response.arrayBuffer());
      const header = response.headers && response.headers.get ? response.headers.get('content-type') : null;
      const contentType = header ? header.split(';')[0] : '';
      return { bytes, contentType, charsetHeader: header || '' };
    }

    return {
      send,
      get: async (path) => decode(await send(path)),
      post: async (path, fields) => decode(await send(path, fields || [])),
      bytes: send,
    };
  }

  function failureNote(err) {
    const code = err && typeof err.code === 'string' ? err.code : '';
    const message = err && err.message !== undefined && err.message !== null ? String(err.message) : '';
    return [code, message].filter(Boolean).join(' ');
  }

  /**
   * A transport that tells `note` about every request: method, path, field names (never values),
   * time, and the size and summary of the answer or the failure.
   * @param {{get?:Function, post?:Function, bytes?:Function}} http
   * @param {(note: object) => void} note
   */
  function traced(http, note) {
    const tell = (n) => {
      try {
        note(n);
      } catch (_ignored) {
        // Noting must never break the request it describes.
      }
    };
    const wrap = (method, path, fields, call, describe) => async () => {
      const started = Date.now();
      const head = { method, path };
      if (fields !== undefined && fields !== null) head.fields = fields.map((f) => text(f[0]));
      try {
        const answer = await call();
        tell(Object.assign(head, { ms: Math.round(Date.now() - started) }, describe(answer)));
        return answer;
      } catch (err) {
        tell(Object.assign(head, { ms: Math.round(Date.now() - started), error: failureNote(err) }));
        throw err;
      }
    };
    const pageNote = (page) => ({ size: text(page).length, page: pageSummary(page) });
    const out = {};
    if (http.get) out.get = (path) => wrap('GET', path, undefined, () => http.get(path), pageNote)();
    if (http.post) {
      out.post = (path, fields) => wrap('POST', path, fields || [], () => http.post(path, fields), pageNote)();
    }
    if (http.bytes) {
      out.bytes = (path, fields) => {
        const given = fields !== undefined && fields !== null;
        const call = () => (given ? http.bytes(path, fields) : http.bytes(path));
        return wrap(given ? 'POST' : 'GET', path, given ? fields : undefined, call, (a) => ({
          size: a && a.bytes ? asBytes(a.bytes).length : 0,
          page: text(a && a.contentType),
        }))();
      };
    }
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // Pages of the session that are no answer to the request

  const LOCKED = /utente\s+gi(?:a'|\u00e0|a)\s+in\s+sessione|sessione\s+(?:di\s+lavoro\s+)?(?:gi(?:a'|\u00e0)\s+)?(?:aperta|attiva)\s+(?:su|da)\s+un\W?altr/i;

  /** The portal admits one session per user: another one open is a failure of its own. */
  function lockedSession(page) {
    const low = lowered(text(page));
    if (low.indexOf('sessione') === -1) return;
    const said = pageText(page);
    const m = LOCKED.exec(said);
    if (m) fail('SESSION_LOCKED', said.slice(m.index, m.index + 300));
  }

  /** The same-origin path of a form's action, relative to the path that brought the page. */
  function actionPath(action, from) {
    const a = text(action).trim();
    if (a === '') return text(from);
    if (/^[a-z][a-z0-9+.-]*:/i.test(a) || a.startsWith('//')) return null;
    if (a.startsWith('/')) return a;
    const base = text(from).split('?')[0];
    return base.slice(0, base.lastIndexOf('/') + 1) + a;
  }

  /**
   * The request that passes a page met on the way, or null: the privacy notice ("Conferma"), the
   * reading of the conditions ("Conferma Lettura") and the choice of a convention (the first one).
   */
  function interstitial(page, from) {
    const s = prepared(page);
    const low = lowered(s);
    if (low.indexOf('conferma') === -1) return null;
    let notice = null;
    const noticeWords = () => {
      if (notice === null) notice = /informativa|privacy/i.test(pageText(s).slice(0, 2000));
      return notice;
    };
    for (const f of elements(s, low, 'form', null, 0, true)) {
      const body = s.slice(f.start, f.end);
      const all = inputs(body);
      const submit = all.find((a) => /^(?:submit|button|image)?$/.test(lowered(text(a.type))) && a.type !== undefined &&
        /^\s*conferma(?: lettura)?\s*$/i.test(text(a.value)));
      if (!submit) continue;
      const typed = all.filter((a) => !/^(?:hidden|submit|button|image|radio|checkbox)$/.test(lowered(text(a.type))));
      const fields = hiddenFields(body);
      const formTag = s.slice(f.start, f.open);
      const reading = /lettura/i.test(text(submit.value));
      const selects = elements(body, lowered(body), 'select');
      const convention = selects.find((e) => /convenz/i.test(text(attributes(body.slice(e.start, e.open)).name)));
      const privacy = /privacy|informativa/i.test(formTag) || noticeWords();
      if (typed.length) continue;
      if (convention) {
        const name = attributes(body.slice(convention.start, convention.open)).name;
        const choice = optionsWithin(body, lowered(body), convention).find((o) => o.value !== '');
        if (!choice) continue;
        fields.push([name, choice.value]);
      } else if (selects.length || !(reading || privacy)) {
        continue;
      }
      if (submit.name) fields.push([submit.name, text(submit.value)]);
      const path = actionPath(attributes(formTag).action, from);
      if (path === null) continue;
      return { path, fields };
    }
    return null;
  }

  const NEXT_WORDS = /^(?:successiv[ao]|pagina successiva|avanti|seguente|>|>>|\u00bb|\u203a)$/i;

  /**
   * The request of the next page of a paged list, or null on its last page: a link or a button
   * "Successiva" (or ">", "»"). A page that says "Pagina 1 di 2" and offers no way on is not read
   * as the whole list.
   * @param {string} html
   * @param {string} from the path that brought the page, for relative addresses
   * @returns {{path:string, fields?:[string,string][]}|null}
   */
  function nextPage(html, from) {
    const s = prepared(html);
    const low = lowered(s);
    if (low.indexOf('successiv') === -1 && low.indexOf('pagin') === -1 && low.indexOf('avanti') === -1 &&
      low.indexOf('&raquo;') === -1 && low.indexOf('\u00bb') === -1 && low.indexOf('&gt;') === -1) return null;
    for (const a of elements(s, low, 'a')) {
      const attrs = attributes(s.slice(a.start, a.open));
      const words = textOf(s.slice(a.open, a.close)) || text(attrs.title).trim();
      if (!NEXT_WORDS.test(words)) continue;
      const href = text(attrs.href).trim();
      if (href === '' || href.startsWith('#') || /^javascript:/i.test(href)) continue;
      const path = actionPath(href, from);
      if (path !== null) return { path };
    }
    for (const f of elements(s, low, 'form', null, 0, true)) {
      const body = s.slice(f.start, f.end);
      const button = inputs(body).find((i) => /^(?:submit|button|image)$/i.test(text(i.type)) && NEXT_WORDS.test(text(i.value).trim()));
      if (!button) continue;
      const path = actionPath(attributes(s.slice(f.start, f.open)).action, from);
      if (path === null) continue;
      const fields = hiddenFields(body);
      if (button.name) fields.push([button.name, text(button.value)]);
      return { path, fields };
    }
    const claim = /\bpagina\s+(\d+)\s+di\s+(\d+)/i.exec(pageText(s));
    if (claim && Number(claim[1]) < Number(claim[2])) fail('UNEXPECTED_PAGE', pageDigest(html));
    return null;
  }

  // ---------------------------------------------------------------------------------------------
  // The engine

  /**
   * The table of operations over a transport.
   * @param {{get:Function, post:Function, bytes:Function}} transport
   * @param {{progress?:(step:object)=>void, cancelled?:()=>boolean, page?:()=>string}} [options]
   */
  function createEngine(transport, options) {
    let http0 = transport;
    let opts = options || {};
    // Also accept one options object carrying the transport as `http`.
    if (transport && transport.http && !transport.get && options === undefined) {
      http0 = transport.http;
      opts = transport;
    }
    const progress = typeof opts.progress === 'function' ? opts.progress : () => {};
    const guard = (fn) => (...args) => {
      if (typeof opts.cancelled === 'function' && opts.cancelled()) {
        return Promise.reject(new EngineError('CANCELLED'));
      }
      return fn(...args);
    };
    // A session refused because another is open sends every request to the sign-in: when the page
    // the engine runs in says so, that is the failure, not an ended session.
    const ownPage = () => (typeof opts.page === 'function' ? text(opts.page()) : '');
    const lockedOr = (fn) => (...args) => {
      let sent;
      try {
        sent = Promise.resolve(fn(...args));
      } catch (err) {
        sent = Promise.reject(err);
      }
      return sent.catch((err) => {
        if (err && err.code === 'SESSION') lockedSession(ownPage());
        throw err;
      });
    };
    const raw = {};
    for (const op of ['get', 'post', 'bytes']) {
      if (typeof http0[op] === 'function') raw[op] = lockedOr(guard(http0[op].bind(http0)));
    }
    // Pages that come only sometimes (a privacy notice, the reading of the conditions, the choice
    // of a convention) are passed when they come, and the request that met them is sent again.
    const reading = (op) => async (path, fields) => {
      for (let passed = 0; ; passed += 1) {
        const page = op === 'get' ? await raw.get(path) : await raw.post(path, fields);
        lockedSession(page);
        const step = passed < 3 ? interstitial(page, path) : null;
        if (!step) return page;
        lockedSession(await raw.post(step.path, step.fields));
      }
    };
    const http = { bytes: raw.bytes };
    if (raw.get) http.get = reading('get');
    if (raw.post) http.post = reading('post');

    // --- search by subject --------------------------------------------------------------------

    async function openSearch(code) {
      const national = [
        ['provincia', 'IT, NAZIONALE'],
        ['tipoPersona', /^\d{11}$/.test(code) ? 'G' : 'F'],
        ['Conferma', 'Conferma'],
      ];
      await http.post(RISULTANZE + '/NuovaRicerca.do', []);
      let page = await http.post(RISULTANZE + '/provincia.do', national);
      if (formOf(page, 'pfCodFiscForm') === null) {
        await http.post('/territorio/Avviso.do', [['accettaDisclaimer', 'accetta']]);
        page = await http.post(RISULTANZE + '/provincia.do', national);
      }
      if (formOf(page, 'pfCodFiscForm') === null) fail('UNEXPECTED_PAGE', pageMessage(page));
    }

    async function risultanzeSearch(payload) {
      const p = payload || {};
      const code = text(p.code).trim().toUpperCase();
      if (!/^(?:[A-Z0-9]{16}|\d{11})$/.test(code)) fail('INVALID_CODE', code);
      const registries = Array.isArray(p.registries) ? p.registries.map(text) : ['F', 'T'];
      const subjects = new Map();
      const properties = [];
      const updatedAt = {};
      for (const registry of registries) {
        await openSearch(code);
        const page = await http.post(RISULTANZE + '/pfCodFisc.do', [
          ['comune', '$,$,$'],
          ['tipoCatasto', registry],
          ['codFisc', code],
        ]);
        updatedAt[registry] = parseUpdatedAt(page);
        for (const subject of parseSubjects(page)) {
          subjects.set(subject.id, subject);
          const provincesPage = await http.post(RISULTANZE + '/ElencoProvincieImmobili.do', [
            ['idSoggSelez', subject.id],
            ['submit', 'Ricerca'],
          ]);
          const provinces = parseProvinces(provincesPage);
          let done = 0;
          for (const province of provinces) {
            const list = await http.post(RISULTANZE + '/SoggettoDaProvincie.do', [
              ['idSoggSelez', subject.id],
              ['codProvincia', province.value],
              ['submit', 'Ricerca'],
            ]);
            const found = parseProperties(list, registry);
            if (found.length === 0) fail('UNEXPECTED_PAGE', province.code + ': ' + pageMessage(list));
            for (const property of found) {
              properties.push(Object.assign(property, {
                provinceCode: province.code,
                provinceName: province.name,
                subjectId: subject.id,
              }));
            }
            done += 1;
            progress({ registry, province: province.name, done, total: provinces.length });
          }
        }
      }
      return { code, subjects: Array.from(subjects.values()), properties, updatedAt };
    }

    // --- SISTER -------------------------------------------------------------------------------

    // The name under which the choice of an office is sent: that of the select the portal shows.
    let officeField = 'codiceUfficio';

    async function sisterOfficeOptions() {
      const page = await http.post(SISTER + '/AccettaServizio.do', [['scelta', 'Accetta'], ['avanti', 'Avanti']]);
      let select = officeSelect(page, 'codiceUfficio');
      if (select.options.length) {
        officeField = select.name;
        return select.options;
      }
      const second = await http.get(SISTER + '/SceltaLink.do?tipoRicerca=VCC');
      select = officeSelect(second, 'codiceUfficio');
      officeField = select.name;
      const found = select.options;
      // SISTER always lists offices: a page with none is not its choice of office, and reading
      // it as "no office for this province" would tell the user something false.
      if (!found.length) fail('UNEXPECTED_PAGE', pageDigest(second));
      return found;
    }

    async function sisterSearchForm(officeValue) {
      const attempt = async () => {
        await http.post(SISTER + '/SceltaUfficio.do', [
          ['tiporicerca', ''],
          ['chiaveUtente', ''],
          ['submitted', '1'],
          [officeField, officeValue],
          ['email1', ''],
          ['email2', ''],
        ]);
        return http.get(SISTER + '/SceltaLink.do?tipoRicerca=VIMM');
      };
      let page = await attempt();
      let form = formOf(page, 'VisureIMMForm');
      if (form !== null) return form;
      await sisterOfficeOptions();
      page = await attempt();
      form = formOf(page, 'VisureIMMForm');
      if (form === null) fail('UNEXPECTED_PAGE', pageDigest(page));
      return form;
    }

    function municipalityGone(form, selectName, municipalityValue) {
      const codes = selectOptions(form, selectName).filter((o) => o.value).map((o) => o.value.split('#')[0]);
      const code = text(municipalityValue).split('#')[0];
      if (codes.length && !codes.includes(code)) fail('MUNICIPALITY_NOT_FOUND', text(municipalityValue));
    }

    function searchFields(form, officeValue, q) {
      const { urban, sheet } = splitSheet(q.sheet);
      const key = hiddenFields(form).find((f) => f[0] === 'chiaveUtente');
      return [
        ['chiaveUtente', key ? key[1] : ''],
        ['tipoRicerca', 'IMM'],
        ['codiceUfficio', officeValue],
        ['forzaRicerca', '1'],
        ['tipoCatasto', text(q.registry)],
        ['denomComune', text(q.municipality)],
        ['sezione', text(q.section)],
        ['sezUrb', urban],
        ['foglio', sheet],
        ['particella1', text(q.parcel)],
        ['particella2', ''],
        ['subalterno1', text(q.sub)],
        ['submit', 'Ricerca'],
      ];
    }

    async function sisterOffices() {
      return (await sisterOfficeOptions()).map((o) => officeOf(o.value)).filter(Boolean);
    }

    async function sisterMunicipalities(payload) {
      const form = await sisterSearchForm(text((payload || {}).office));
      return selectOptions(form, 'denomComune').filter((o) => o.value !== '').map((o) => municipalityOf(o.value));
    }

    async function sisterUnits(payload) {
      const p = payload || {};
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      const form = await sisterSearchForm(office.value);
      municipalityGone(form, 'denomComune', p.municipality);
      const page = await http.post(SISTER + '/RicercaIMM.do', searchFields(form, office.value, p));
      if (p.raw) return page;
      if (formOf(page, 'VisureSceltaIMMForm') === null) {
        // The portal's own words first: a block or a limit reached is never an empty list.
        const said = portalMessage(page);
        if (said && !NOTHING_FOUND.test(said)) fail('PORTAL_MESSAGE', said);
        if (said || NOTHING_FOUND.test(contentText(page))) return [];
        fail('UNEXPECTED_PAGE', pageDigest(page));
      }
      const ctx = unitContext(p.registry, p.municipality, p.section, office, p.sheet);
      const pages = await followPages(page, SISTER + '/RicercaIMM.do');
      return pages.flatMap((one) => parseUnits(one, ctx));
    }

    async function sisterOpenOffice(property) {
      const code = text(property.provinceCode);
      const option = (await sisterOfficeOptions()).find((o) => code && o.value.endsWith('-' + code));
      if (!option) fail('OFFICE_NOT_FOUND', code);
      return { office: option.value, form: await sisterSearchForm(option.value) };
    }

    async function sisterFindUnit(opened, property) {
      const options = selectOptions(opened.form, 'denomComune').filter((o) => o.value !== '');
      const mcode = text(property.municipalityCode).trim();
      const chosen = mcode
        ? options.find((o) => o.value.startsWith(mcode + '#'))
        : options.find((o) => o.text === text(property.municipality).trim());
      if (!chosen) fail('MUNICIPALITY_NOT_FOUND', mcode || text(property.municipality));
      const section = mcode && !municipalityOf(chosen.value).hasSections ? '' : text(property.section);
      const page = await http.post(SISTER + '/RicercaIMM.do', searchFields(opened.form, opened.office, {
        registry: property.registry,
        municipality: chosen.value,
        section,
        sheet: property.sheet,
        parcel: property.parcel,
        sub: property.sub,
      }));
      let form = formOf(page, 'VisureSceltaIMMForm');
      let unit = null;
      if (form !== null) {
        // The unit may be on any page of the list; it must be the only one that fits on all of them.
        const fitting = new Map();
        for (const one of await followPages(page, SISTER + '/RicercaIMM.do')) {
          const f = formOf(one, 'VisureSceltaIMMForm');
          if (f !== null) for (const v of fittingUnits(f, property)) if (!fitting.has(v)) fitting.set(v, f);
        }
        if (fitting.size === 1) [[unit, form]] = fitting;
      }
      if (form === null) {
        const said = portalMessage(page);
        if (said && !NOTHING_FOUND.test(said)) fail('PORTAL_MESSAGE', said);
      }
      if (unit === null) fail('PROPERTY_NOT_FOUND', pageMessage(page));
      return { form, unit };
    }

    // A paged list is followed to its end; past a sane bound it is refused, not cut short.
    const MAX_PAGES = 50;

    async function followPages(first, from) {
      const pages = [first];
      const seen = new Set([from]);
      let current = first;
      let path = from;
      for (;;) {
        const next = nextPage(current, path);
        if (next === null) return pages;
        const key = next.path + (next.fields ? '\n' + encodeForm(next.fields) : '');
        if (seen.has(key)) return pages;
        if (pages.length >= MAX_PAGES) fail('LIST_TOO_LONG', next.path);
        seen.add(key);
        current = next.fields ? await http.post(next.path, next.fields) : await http.get(next.path);
        path = next.path;
        pages.push(current);
      }
    }

    const REQUESTS = SISTER + '/SceltaLink.do?tipoRicerca=VVA';

    /** The requests of the last days, from every page of the list, each with the page it is on. */
    async function listRequests() {
      const pages = await followPages(await http.get(REQUESTS), REQUESTS);
      const listed = [];
      for (const page of pages) for (const request of parseRequests(page)) listed.push({ request, page });
      return { pages, listed };
    }

    async function downloadRequest(listPage, request, reused) {
      const form = formOf(listPage, 'AcquistaVisureForm');
      const fields = hiddenFields(form === null ? listPage : form);
      fields.push(['item_selected', request.id], ['submit', 'Visualizza']);
      const answer = await http.bytes(SISTER + '/VisureAcquistate.do', fields);
      const bytes = asBytes(answer && answer.bytes);
      if (bytes.length < 4 || bytes[0] !== 0x25 || bytes[1] !== 0x50 || bytes[2] !== 0x44 || bytes[3] !== 0x46) {
        fail('UNEXPECTED_PAGE', 'PDF');
      }
      return {
        status: 'ok',
        pdfBase64: toBase64(bytes),
        requestId: requestNumber(request.id),
        requestedAt: request.requestedAt,
        reused,
      };
    }

    async function collect(property, kind, before) {
      const seen = new Set((before || []).map(text));
      const { listed } = await listRequests();
      const found = listed.find(({ request: r }) => !seen.has(r.id) && aboutVisura(r, kind, property, false) && isReady(r));
      if (found) return downloadRequest(found.page, found.request, false);
      return { status: 'pending', before: Array.from(before || [], text) };
    }

    const codeGiven = (captcha) => text(captcha).trim() !== '';
    const kindOf = (kind) => (kind === undefined || kind === null ? 'current' : text(kind));

    async function sisterVisura(payload) {
      const p = payload || {};
      const kind = kindOf(p.kind);
      if (!Object.prototype.hasOwnProperty.call(VISURA_BUTTON, kind)) fail('UNKNOWN_KIND', kind);
      const property = p.property || {};
      const captcha = codeGiven(p.captcha) ? text(p.captcha).trim() : null;
      const opened = await sisterOpenOffice(property);
      if (p.reuse !== false && captcha === null) {
        const skip = new Set((Array.isArray(p.skip) ? p.skip : []).map(text));
        const { listed } = await listRequests();
        const found = listed
          .find(({ request: r }) => aboutVisura(r, kind, property) && isReady(r) && !skip.has(requestNumber(r.id)));
        if (found) return downloadRequest(found.page, found.request, true);
      }
      const { form, unit } = await sisterFindUnit(opened, property);
      const wantsCode = inputs(form).some((a) => a.name === 'inCaptchaChars');
      if (wantsCode && captcha === null) {
        return { status: 'captcha', image: await captchaImage(http, SISTER_CAPTCHA), wrong: false };
      }
      const before = (await listRequests()).listed.map((l) => l.request.id);
      // The form repeats the selected choice in a hidden field: send only the unit asked, once.
      const fields = hiddenFields(form).filter((f) => f[0] !== 'visImmSel');
      fields.push(['visImmSel', unit], ['visura', VISURA_BUTTON[kind]]);
      if (captcha !== null) fields.push(['inCaptchaChars', captcha]);
      const answer = await http.post(SISTER + '/SceltaImmobili.do', fields);
      const low = lowered(answer);
      if (low.indexOf('richiesta acquisita') === -1) {
        // A wrong code is a page that asks for the code again; a refusal shown beside it is that refusal.
        const said = portalMessage(answer);
        if (said && !/codice/i.test(said)) fail('REQUEST_REJECTED', said);
        if (low.indexOf('codice di sicurezza') !== -1) {
          return { status: 'captcha', image: await captchaImage(http, SISTER_CAPTCHA), wrong: captcha !== null };
        }
        fail('REQUEST_REJECTED', pageMessage(answer));
      }
      return collect(property, kind, before);
    }

    async function sisterCollect(payload) {
      const p = payload || {};
      const property = p.property || {};
      await sisterOpenOffice(property);
      return collect(property, kindOf(p.kind), Array.isArray(p.before) ? p.before : []);
    }

    async function sisterCaptcha() {
      return { image: await captchaImage(http, SISTER_CAPTCHA) };
    }

    async function sisterRequests(payload) {
      const p = payload || {};
      await sisterSearchForm(text(p.office));
      const { pages, listed } = await listRequests();
      return p.raw ? pages.join('\n') : listed.map((l) => l.request);
    }

    // --- public service -----------------------------------------------------------------------

    const askCode = async (wrong) => ({ status: 'captcha', image: await captchaImage(http, PUBLIC_CAPTCHA), wrong });

    async function publicOpen(officeValue, code) {
      const page = await http.post(PUBLIC + '/captcha', [
        ['lang', 'it'],
        ['outputOk', '/CaptchaAction.do'],
        ['outputErr', '/CaptchaAction.do'],
        ['tipoRicerca', ''],
        ['listacom', officeValue],
        ['inCaptchaChars', text(code).trim()],
      ]);
      const form = formOf(page, 'CitizenIMMForm');
      if (form !== null) return form;
      // Without the office's form: a wrong code, unless the portal refused with other words.
      const said = portalMessage(page);
      return said && !/codice/i.test(said) ? { refused: said } : null;
    }

    async function publicOffices() {
      const page = await http.get(PUBLIC + '/index.do');
      return officeOptions(page, 'listacom').map((o) => officeOf(o.value)).filter(Boolean);
    }

    async function publicMunicipalities(p) {
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      if (!codeGiven(p.captcha)) return askCode(false);
      const form = await publicOpen(office.value, p.captcha);
      if (form === null) return askCode(true);
      if (typeof form === 'object') fail('PORTAL_MESSAGE', form.refused);
      const municipalities = selectOptions(form, 'comuneCat').filter((o) => o.value !== '')
        .map((o) => municipalityOf(o.value));
      return { status: 'ok', municipalities };
    }

    async function publicUnits(p) {
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      const withCode = codeGiven(p.captcha);
      if (withCode) {
        const form = await publicOpen(office.value, p.captcha);
        if (form === null) return askCode(true);
        if (typeof form === 'object') fail('PORTAL_MESSAGE', form.refused);
        municipalityGone(form, 'comuneCat', p.municipality);
      }
      const { urban, sheet } = splitSheet(p.sheet);
      let page;
      try {
        page = await http.post(PUBLIC + '/SceltaTipoCatasto.do', [
          ['tipoCatasto', text(p.registry)],
          ['comuneCat', text(p.municipality)],
          ['sezione', text(p.section)],
          ['sezUrb', urban],
          ['foglio', sheet],
          ['particella1', text(p.parcel)],
          ['particella2', ''],
          ['subalterno1', text(p.sub)],
          ['scelta', 'Ricerca'],
        ]);
      } catch (err) {
        // With no office open the service answers with an error status.
        if (!err || err.code !== 'HTTP') throw err;
        page = '';
      }
      const found = publicPage(page);
      const wantCode = text(p.municipality).split('#')[0];
      const right = found !== null && found.office + '-' + office.code === office.value &&
        found.code.toUpperCase() === wantCode.toUpperCase();
      if (!right) {
        if (withCode) fail('UNEXPECTED_PAGE', pageMessage(page));
        return askCode(false);
      }
      return {
        status: 'ok',
        units: (await followPages(page, PUBLIC + '/SceltaTipoCatasto.do'))
          .flatMap((one) => parsePublicUnits(one, unitContext(p.registry, p.municipality, p.section, office, p.sheet))),
      };
    }

    async function publicCaptcha() {
      return { image: await captchaImage(http, PUBLIC_CAPTCHA) };
    }

    // The public service needs no sign-in: none of its failures means the reserved area ended.
    const publicService = (op) => async (payload) => {
      try {
        return await op(payload || {});
      } catch (err) {
        if (err && err.code === 'SESSION') throw new EngineError('UNAVAILABLE', err.message);
        throw err;
      }
    };

    async function account() {
      const page = typeof opts.page === 'function' ? opts.page() : '';
      return { code: userCode(text(page)) };
    }

    return Object.freeze({
      account,
      risultanzeSearch,
      sisterOffices,
      sisterMunicipalities,
      sisterUnits,
      sisterVisura,
      sisterCollect,
      sisterCaptcha,
      sisterRequests,
      publicOffices: publicService(publicOffices),
      publicMunicipalities: publicService(publicMunicipalities),
      publicUnits: publicService(publicUnits),
      publicCaptcha: publicService(publicCaptcha),
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Bootstrap in a page

  function agencyDomain(scope) {
    const config = scope.__zolviraEngineConfig;
    const domain = config && typeof config.domain === 'string' ? config.domain.trim().toLowerCase() : '';
    return domain.replace(/^\.+/, '') || DEFAULT_DOMAIN;
  }

  function onAgencyHost(win, domain) {
    const host = text(win.location && win.location.hostname).toLowerCase().replace(/\.$/, '');
    return host !== '' && (host === domain || host.endsWith('.' + domain));
  }

  /** Installs `window.__zolvo` in the top window of an agency page; elsewhere does nothing. */
  function install(win) {
    if (!win || win.window !== win) return false;
    let top;
    try {
      top = win.top;
    } catch (_crossOrigin) {
      return false;
    }
    if (top !== win || win.self !== win) return false;
    if (!onAgencyHost(win, agencyDomain(root))) return false;
    if (win.__zolvo !== undefined) return false; // injected twice into the same page

    const transport = browserHttp(win);
    const cancelled = new Set();

    const report = (command, args) => {
      const shell = win.__zolviraShell;
      if (!shell || typeof shell.invoke !== 'function') {
        if (win.console) win.console.warn('zolvo: no shell bridge for', command);
        return;
      }
      try {
        Promise.resolve(shell.invoke(command, args)).catch((reason) => {
          if (win.console) win.console.warn('zolvo:', command, 'refused:', reason && reason.code ? reason.code : String(reason));
        });
      } catch (err) {
        if (win.console) win.console.warn('zolvo:', command, 'failed:', String(err));
      }
    };

    const documentHtml = () => {
      const doc = win.document;
      return doc && doc.documentElement ? text(doc.documentElement.outerHTML) : '';
    };

    function run(jobId, kind, payload) {
      const key = String(jobId);
      const http = traced(transport, (note) => report('engine_progress', { jobId, step: { request: note } }));
      const engine = createEngine(http, {
        progress: (step) => report('engine_progress', { jobId, step }),
        cancelled: () => cancelled.has(key),
        page: documentHtml,
      });
      Promise.resolve()
        .then(() => {
          const name = text(kind);
          if (!Object.prototype.hasOwnProperty.call(engine, name)) throw new EngineError('UNKNOWN_JOB', name);
          return engine[name](payload === undefined || payload === null ? {} : payload);
        })
        .then(
          (data) => report('engine_result', { jobId, ok: true, data: data === undefined ? null : data }),
          (err) => {
            const code = err && typeof err.code === 'string' && err.code ? err.code : 'ENGINE';
            report('engine_result', { jobId, ok: false, error: { code, message: failureText(err) } });
          },
        )
        .then(() => cancelled.delete(key));
    }

    function cancel(jobId) {
      cancelled.add(String(jobId));
    }

    Object.defineProperty(win, '__zolvo', {
      value: Object.freeze({ run, cancel }),
      writable: false,
      configurable: false,
      enumerable: false,
    });
    return true;
  }

  const exported = {
    createEngine,
    EngineError,
    userCode,
    encodeForm,
    parseSubjects,
    parseProvinces,
    parseProperties,
    parseRequests,
    parseUpdatedAt,
    selectOptions,
    hiddenFields,
    formOf,
    pickUnit,
    nextPage,
    parseUnits,
    parsePublicUnits,
    publicPage,
    portalMessage,
    requestMatches,
    textOf,
    traced,
    // Also exported for their own tests and for other transports.
    decodeEntities,
    attributes,
    inputs,
    tableRows,
    cellsByHeader,
    pageMessage,
    pageDigest,
    pageSummary,
    amount,
    toBase64,
    captchaImage,
    browserHttp,
    decodeWindows1252,
    decodePage,
    sameNumber,
    splitSheet,
    officeOf,
    municipalityOf,
    aboutVisura,
    ENTITIES,
    NOTHING_FOUND,
    VISURA_BUTTON,
    RISULTANZE,
    SISTER,
    PUBLIC,
  };

  if (typeof module === 'object' && module !== null && typeof module.exports === 'object') {
    module.exports = exported;
  } else if (typeof window === 'object' && window !== null) {
    install(window);
  }
})(typeof globalThis === 'object' ? globalThis : this);
