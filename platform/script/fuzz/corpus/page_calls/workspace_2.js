
frame.AddFrame('menu', '', 'menu.pxm');
