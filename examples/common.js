// Script shared by the example pages: included by the converted pages through #include.
function showCount(labelId, count) {
  document.all[labelId].innerText = count + " orders";
}
