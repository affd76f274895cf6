#
  Plexos Mapping table Syntex Version 2.0

  A table holds two groups, define and description. Each statement ends with a comma or a
  semicolon, and a group is written name = ( ... ).
  define      : PLEXO_PREFIX, PLEXO_SUFFIX, ZORF_LAP_PREFIX, ZORF_LAP_SUFFIX, STYLE_ATTRNAME,
                STYLE_ELEMENT, UNICODE_PAGE, variable = ( name = value ), and element
                definitions that others reach by JMP or USE.
  description : one element definition per form element.
  element     : start, end and desc groups, ^name = ( ... ) for nested elements, use = path,
                jmp = path, target, notext, islast, arflap.
  start, end  : type, symvalue, target, space, invertlist, list = ( ... ), text = ( ... ).
  desc        : the same, and before, after, optional and nested desc groups.
  type        : array, repeat or style.
  symvalue    : single, double, small, middle, big, gtlt or single_auto.
  text items  : literal texts, $name, $*name = $*value, @/Decode[...], @/NIMBREL_HOST.
  Escapes     : a number sign and two hexadecimal digits, ## for the number sign itself.
  A comment runs from the number sign to the next semicolon
;

define = (
  STYLE_ELEMENT = style,
  STYLE_ATTRNAME = class,

  PLEXO_PREFIX = "<html>#0D#0A<head>#0D#0A<script language=#22JavaScript#22>#0D#0Avar frame = null#3B#0D#0Atry { frame = window.external.GetFrame(window)#3B } catch (e) { frame = null#3B }#0D#0Afunction _include(nUrl) {}#0D#0A</script>#0D#0A",

  PLEXO_SUFFIX = "<script language=#22JavaScript#22>#0D#0Avar __plexos_page_onload__ = window.onload#3B#0D#0Awindow.onload = function () {#0D#0A  if (__plexos_page_onload__) __plexos_page_onload__()#3B#0D#0A  if (typeof(__Plexos_AutoRunProcedure_OnLoadCompleted__) == #22function#22) __Plexos_AutoRunProcedure_OnLoadCompleted__()#3B#0D#0A}#3B#0D#0A</script>#0D#0A",

  ZORF_LAP_PREFIX = "<comment id=CMMT_ZORFDIS_ID>",
  ZORF_LAP_SUFFIX = "</comment>#0D#0A<script language=VBScript>ZorfObjectUnLappedFnc(window.CMMT_ZORFDIS_ID)</script>#0D#0A",

  UNICODE_PAGE = "@/Decode[$componentset == 'unicode', 1, 0]",

  variable = (
    cls_u_bind = 2F98EA90-EAE1-4ab5-AE89-DA073D824589,
    cls_u_dataset = AF989B7C-8AC3-40bc-B749-EB335BDFD190,
    cls_u_imageset = 9F0AA341-1D10-4b18-B70B-6AA49CE7F5D6,
    cls_u_logicaltr = 223216F6-B9FE-406d-9ED6-143FCE3A07B8,
    cls_u_combo = BB4533A0-85E0-4657-9BF2-E8E7B100D47E,
    cls_u_filecontrol = 5C32688E-CEBE-419d-9C63-0704A2331EEC,
    cls_u_grid = 71E7ACA0-EF63-4055-9894-229B056E9C31,
    cls_u_maskedit = D7779973-9954-464e-9708-DA774CA50E13,
    cls_u_menu = 31538FAB-8051-4cfa-ACA4-B2668718B6F8,
    cls_u_mgrid = B1405FE9-DEF8-4679-A3BC-C05F1330CDDD,
    cls_u_radio = F73C0958-D8FE-43a5-9BB0-0F651C5A2BCC,
    cls_u_report = 9683681E-FAD6-45f1-86B3-FD60C7101BC9,
    cls_u_tab = 90CAA259-71ED-42cb-BEB8-95281CCF9E58,
    cls_u_textarea = 1455BE02-C41B-4115-B21C-32380507DC8F,
    cls_u_tree = C1781C5C-0C32-40f2-8927-46FE4BCB5B87,
    cls_u_security = 435AF13B-56F6-422E-944B-74ECC15D2372,
    scroll_yes = yes,
    scroll_no = no,
    scroll_auto = auto,
  ),

  # One PARAM element per attribute of a property or ref child ;
  property = (
    notext,
    desc = ( type = repeat, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
  ),
  ref = (
    notext,
    desc = ( type = repeat, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
  ),

  # The grid Format records ;
  repeat = (
    ^column = (
      notext,
      start = ( text = ("<C>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (align, bgcolor, checkboxtext, color, textcolor, cursor, cursortype, pointer,
                       data, dec, edit, editstyle, fontstyle, headalign, headbgcolor, headcolor,
                       id, listcount, mask, dispmask, name, title, namemask, show, subbgcolor,
                       subcolor, subsumtext, sumbgcolor, sumcolor, sumtext, suppress, value, width,
                       size, language, sort,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</C>") ),
    ),
    ^fcolumn = (
      notext,
      start = ( text = ("<FC>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (align, bgcolor, checkboxtext, color, textcolor, cursor, cursortype, pointer,
                       data, dec, edit, editstyle, fontstyle, headalign, headbgcolor, headcolor,
                       id, listcount, mask, dispmask, name, title, namemask, show, subbgcolor,
                       subcolor, subsumtext, sumbgcolor, sumcolor, sumtext, suppress, value, width,
                       size, language, sort,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</FC>") ),
    ),
    ^xgroup = (
      notext,
      use = /define/repeat/column,
      use = /define/repeat/fcolumn,
      use = /define/repeat/xgroup,
      start = ( text = ("<X>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (name, title, headalign, headbgcolor, headcolor,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</X>") ),
    ),
    ^fxgroup = (
      notext,
      use = /define/repeat/column,
      use = /define/repeat/fcolumn,
      use = /define/repeat/xgroup,
      use = /define/repeat/fxgroup,
      start = ( text = ("<FX>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (name, title, headalign, headbgcolor, headcolor,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</FX>") ),
    ),
    ^fgroup = (
      notext,
      use = /define/repeat/column,
      use = /define/repeat/fcolumn,
      use = /define/repeat/xgroup,
      use = /define/repeat/fxgroup,
      use = /define/repeat/fgroup,
      start = ( text = ("<FG>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (name, title, headalign, headbgcolor, headcolor,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</FG>") ),
    ),
    ^group = (
      notext,
      use = /define/repeat/column,
      use = /define/repeat/fcolumn,
      use = /define/repeat/xgroup,
      use = /define/repeat/fxgroup,
      use = /define/repeat/fgroup,
      use = /define/repeat/group,
      start = ( text = ("<G>") ),
      desc = ( type = style, symvalue = single_auto, space = "#20",
               list = (name, title, headalign, headbgcolor, headcolor,),
               text = ($*name = $*value) ),
      desc = ( type = array, symvalue = single_auto, space = "#20", invertlist, list = (class,),
               text = ($*name = $*value) ),
      end = ( text = ("</G>") ),
    ),
  ),

  column = ( jmp = /define/repeat/column ),
  fcolumn = ( jmp = /define/repeat/fcolumn ),
  group = ( jmp = /define/repeat/group ),
  fgroup = ( jmp = /define/repeat/fgroup ),
  xgroup = ( jmp = /define/repeat/xgroup ),
  fxgroup = ( jmp = /define/repeat/fxgroup ),

  # CSS properties of a control written into its parent's style attribute ;
  extproperty = (
    notext,
    desc = ( target = ../!style, space = ";",
             list = (background, background-color, background-image, background-repeat,
                     background-position, font, font-family, font-size, font-weight, font-style,
                     color, border, border-style, border-width, border-color, text-align,
                     text-decoration, text-indent, cursor, visibility,),
             text = ($*name : $*value) ),
  ),
),

description = (
  import = (
    notext,
    start = ( text = ("<script language=#22JavaScript#22>#0D#0Avar _plexo_module_left = new Object()#3B#0D#0Avar _plexo_module_top = new Object()#3B#0D#0A</script>#0D#0A") ),
    ^module = (
      notext,
      desc = ( text = ("<!-- module ", $id, " -->#0D#0A<script language=#22JavaScript#22>_plexo_module_left[#22", $id, "#22] = #22", $left, "#22#3B _plexo_module_top[#22", $id, "#22] = #22", $top, "#22#3B</script>#0D#0A") ),
    ),
  ),

  style = (
    start = ( symvalue = double, space = "#20", text = ("<style ", $*name = $*value, ">") ),
    end = ( text = ("</style>#0D#0A") ),
  ),

  model = (
    notext,
    start = ( text = ("<script language=#22JavaScript#22 src=#22", "@/NIMBREL_HOST", "/?cmd=DEFAULT_SCRIPT#3B#22></script>#0D#0A",
                      "@/Decode[$componentset, 'unicode':'<meta name=#22err_lang#22 charset=#22', '']",
                      "@/Decode[$componentset, 'unicode':$err_lang, '']",
                      "@/Decode[$componentset, 'unicode':'#22>#0D#0A<meta http-equiv=#22Content-Type#22 content=#22text/html#3B charset=utf-8#22>#0D#0A', 'ansi-max':'<meta http-equiv=#22Content-Type#22 content=#22text/html#3B charset=', '']",
                      "@/Decode[$componentset, 'ansi-max':$charset, '']",
                      "@/Decode[$componentset, 'ansi-max':'#22>#0D#0A', '']") ),

    ^lusecurity = (
      notext,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:", $*name = $*value, ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_security, $cls_security]") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lubinder = (
      notext,
      islast,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:", $*name = $*value, ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_bind, $cls_bind]") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      ^bindinfo = (
        notext,
        start = ( text = ("<param name=#22BindInfo#22 value=#22") ),
        ^column = (
          notext,
          desc = ( type = array, symvalue = single_auto, space = "#20",
                   text = ("<C>", Col = $col, Ctrl = $ctrl, Param = $param, Action = $action,
                           Readonly = $readonly, Disable = $disable, Enable = $enable,
                           Limit = $limit, "</C>") ),
        ),
        end = ( text = ("#22>") ),
      ),
      end = ( text = ("</object>") ),
    ),

    ^ludataset = (
      notext,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:", $*name = $*value, ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_dataset, $cls_dataset]") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      ^contents = (
        start = ( text = ("<xml>") ),
        ^head = ( start = ( text = ("<head-define>") ), end = ( text = ("</head-define>") ) ),
        ^data = ( start = ( text = ("<data>") ), end = ( text = ("</data>") ) ),
        end = ( text = ("</xml>") ),
      ),
      end = ( text = ("</object>") ),
    ),

    ^luimageset = (
      notext,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:", $*name = $*value, ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_imageset, $cls_imageset]") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lulocaldb = (
      notext,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:46DE705F-D294-4688-A12D-5E06FEFDEE2C", $*name = $*value, ">") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      ^sql = (
        desc = ( type = array, symvalue = double, text = ("<param ", name = $id, " value=#22") ),
        end = ( text = ("#22>") ),
      ),
      end = ( text = ("</object>") ),
    ),

    ^lulogicaltr = (
      notext,
      use = /define/property,
      use = /define/ref,
      start = ( symvalue = double, space = "#20", text = ("<object ", classid = "CLSID:", $*name = $*value, ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_logicaltr, $cls_logicaltr]") ),
      desc = ( type = style, after, symvalue = double, text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),
  ),

  components = (
    start = ( symvalue = double, space = "#20",
              text = ("</head>#0D#0A<body ", id = plexo,
                      width = "@/Decode[$width, '':'100%', $width]",
                      height = "@/Decode[$height, '':'100%', $height]",
                      scroll = "@/Decode[$scroll, 'yes':$scroll_yes, 'no':$scroll_no, $scroll_auto]",
                      style = "", ">#0D#0A") ),
    desc = ( target = ./!style, space = ";", list = (bgcolor,), text = (background-color : $bgcolor) ),
    desc = ( target = ./!style, space = ";", list = (background,), text = (background : $background) ),

    ^lugrid = (
      notext,
      use = /define/property,
      use = /define/ref,
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20",
                text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex,
                        validName = $validName, validIndex = $validIndex, dataType = $dataType,
                        dataSize = $dataSize, validExpr = $validExpr, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_grid, $cls_grid]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,),
               text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist,
               list = (id, class, tabindex, validName, validIndex, dataType, dataSize, validExpr,
                       style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      ^format = (
        notext,
        use = /define/column,
        use = /define/fcolumn,
        use = /define/group,
        use = /define/fgroup,
        use = /define/xgroup,
        use = /define/fxgroup,
        start = ( text = ("<param name=#22Format#22 value=#22") ),
        end = ( text = ("#22>") ),
      ),
      ^selectioncolor = (
        notext,
        desc = ( type = array, symvalue = double, text = ("<param name=#22SelectionColor#22 ", value = $value, ">") ),
      ),
      end = ( text = ("</object>") ),
    ),

    ^lumgrid = (
      notext,
      use = /define/property,
      use = /define/ref,
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20",
                text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex,
                        validName = $validName, validIndex = $validIndex, dataType = $dataType,
                        dataSize = $dataSize, validExpr = $validExpr, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_mgrid, $cls_mgrid]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,),
               text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist,
               list = (id, class, tabindex, validName, validIndex, dataType, dataSize, validExpr,
                       style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      ^format = (
        notext,
        use = /define/column,
        use = /define/fcolumn,
        use = /define/group,
        use = /define/fgroup,
        use = /define/xgroup,
        use = /define/fxgroup,
        start = ( text = ("<param name=#22Format#22 value=#22") ),
        end = ( text = ("#22>") ),
      ),
      ^selectioncolor = (
        notext,
        desc = ( type = array, symvalue = double, text = ("<param name=#22SelectionColor#22 ", value = $value, ">") ),
      ),
      end = ( text = ("</object>") ),
    ),

    ^lucombo = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_combo, $cls_combo]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lufilecontrol = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_filecontrol, $cls_filecontrol]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lumaskedit = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_maskedit, $cls_maskedit]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lumenu = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_menu, $cls_menu]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^luradio = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_radio, $cls_radio]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lureport = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_report, $cls_report]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lutab = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_tab, $cls_tab]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lutextarea = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_textarea, $cls_textarea]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    ^lutree = (
      notext, use = /define/property, use = /define/ref, use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<object ", id = $id, classid = "CLSID:", class = $class, tabindex = $tabindex, style = "", ">") ),
      desc = ( target = ./!classid, text = ("@/Decode[$componentset=='unicode', $cls_u_tree, $cls_tree]") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      desc = ( type = repeat, symvalue = double, invertlist, list = (id, class, tabindex, style, left, top, width, height,),
               text = ("<param ", name = $*name, " ", value = $*value, ">") ),
      end = ( text = ("</object>") ),
    ),

    # Plain HTML elements ;
    ^button = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<input type=#22button#22 ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
    ),
    ^checkbox = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<input type=#22checkbox#22 ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
    ),
    ^image = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<img ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
    ),
    ^label = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<span ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      end = ( text = ("</span>") ),
    ),
    ^listbox = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<select ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      end = ( text = ("</select>") ),
    ),
    ^textbox = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<input type=#22text#22 ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
    ),
    ^panel = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<div ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      end = ( text = ("</div>") ),
    ),
    ^module = (
      use = /define/extproperty,
      start = ( symvalue = double, space = "#20", text = ("<div ", $*name = $*value, style = "", ">") ),
      desc = ( target = ./!style, space = ";", list = (left, top, width, height,), text = ("position:absolute;", $*name : $*value) ),
      end = ( text = ("</div>") ),
    ),
  ),

  # The frame set, built through the page's frame object: a frameset element (type cols or
  # rows) becomes the script variable fs_<id>; its frame and overlapframe children name it in
  # their parent attribute, and so does a nested _childframeset with its own type and size ;
  frame = (
    notext,
    desc = ( text = ("<script language=#22JavaScript#22>#0D#0Afs_", $parent, ".AddFrame('", $id,
                     "', '", $src, "', '", $size, "')#3B#0D#0A</script>#0D#0A") ),
  ),
  overlapframe = (
    notext,
    desc = ( text = ("<script language=#22JavaScript#22>#0D#0Afs_", $parent, ".OverlapFrame('",
                     $id, "', '", $src, "')#3B#0D#0A</script>#0D#0A") ),
  ),
  _childframeset = (
    notext,
    use = /description/frame,
    use = /description/overlapframe,
    use = /description/_childframeset,
    start = ( text = ("<script language=#22JavaScript#22>#0D#0Avar fs_", $id, " = fs_", $parent,
                      ".CreateSubFrameset('", $type, "', '", $size, "')#3B#0D#0A</script>#0D#0A") ),
  ),
  frameset = (
    notext,
    use = /description/frame,
    use = /description/overlapframe,
    use = /description/_childframeset,
    start = ( text = ("<script language=#22JavaScript#22>#0D#0Avar fs_", $id,
                      " = frame.CreateFrameset('", $type, "')#3B#0D#0A</script>#0D#0A") ),
  ),

  # Script blocks ;
  script = (
    start = ( symvalue = double, space = "#20", invertlist, list = (type, language,),
              text = ("<script language=#22JavaScript#22 ", $*name = $*value, ">") ),
    end = ( text = ("</script>#0D#0A") ),
  ),
  module-scripts = (
    ^module-script = (
      start = ( symvalue = double, space = "#20", invertlist, list = (type, language,),
                text = ("<script language=#22JavaScript#22 ", $*name = $*value, ">") ),
      end = ( text = ("</script>#0D#0A") ),
    ),
  ),
  events = (
    ^event = (
      start = ( symvalue = double, space = "#20", invertlist, list = (type, language, eventname,),
                text = ("<script language=#22JavaScript#22 ", event = "", $*name = $*value, ">") ),
      desc = ( target = ./!event, list = (eventname,), text = ($eventname) ),
      end = ( text = ("</script>#0D#0A") ),
    ),
  ),
),
