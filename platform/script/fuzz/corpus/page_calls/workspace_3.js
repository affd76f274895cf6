
frame.AddFrame('work', '', 'orders.pxm');
