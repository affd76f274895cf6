
frame.CreateFrameset('main', '', '200,*');
